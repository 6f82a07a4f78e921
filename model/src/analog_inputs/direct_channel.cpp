/*
 * Holds the steps of the direct channels that do not depend on the channel's class, so that the
 * class template can share them. Most start from the channel and climb its parents, first to the
 * expansion and from there to the device, to test, fetch or announce the differential mode. The
 * remaining ones report errors and carry the flag to and from a persistence node.
 */
#include "analog_inputs/direct_channel.h"

#include <cstdio>

#include "com/automation.h"
#include "errors/device_types.h"
#include "errors/report.h"
#include "persist/load_refusal.h"
#include "persist/persist_io.h"
#include "persist/persist_keys.h"
#include "quendo/devices.h"

namespace quendo {
namespace {

// Errors carry the DirectAIChannel identity whichever of the channel classes is asking.
HRESULT ReportDirect(HRESULT code, std::string_view text) noexcept {
  return ReportModelError(code, CLSID_DirectAIChannel, IDirectAIChannel::iid, text);
}

}  // namespace

HRESULT CheckDirectDifferential(VyxObject& channel, DeviceType device, VARIANT_BOOL differential) noexcept {
  // The family is tested before the flag is looked at, so other devices refuse even a change back
  // to single-ended.
  if (!IsOstrane2000Board(device) && !IsPelmora2000Device(device)) {
    return ReportDirect(VYX_E_NOT_SUPPORTED_BY_DEVICE, IsTremoluxDevice(device)
                                                          ? "Tremoluxs only support differential mode."
                                                          : "This property can only be set at the device level.");
  }
  if (!differential) return S_OK;
  const CComPtr<IAnalogInput> expansion = channel.ParentAs<IAnalogInput>();
  if (!expansion) return VYX_E_NULL_POINTER;
  DeviceBaseChannel base = dbcUnknown;
  RETURN_IF_FAILED(expansion->get_BaseChannel(&base));
  // A differential input at base b needs base b + 8 to be free: base 3 needs 11, base 7 needs 15.
  // Bases from 8 upwards are refused here, before any partner is worked out.
  if (base > 7)
    return ReportDirect(VYX_E_NOT_SUPPORTED_BY_DEVICE, "Only base channels 0 through 7 may be set to be differential.");
  CComPtr<_IIntDevice> owner;
  CComPtr<IVyxBase> expansionBase;
  RETURN_IF_FAILED(expansion.QueryInterface(&expansionBase));
  CComPtr<IVyxBase> parent;
  RETURN_IF_FAILED(expansionBase->get_Parent(&parent));
  if (!parent) return VYX_E_NULL_POINTER;
  RETURN_IF_FAILED(parent.QueryInterface(&owner));
  const LONG partner = base + 8;
  BOOL occupied = FALSE;
  RETURN_IF_FAILED(owner->IsBaseChannelOccupied(static_cast<DeviceBaseChannel>(partner), &occupied));
  if (!occupied) return S_OK;
  // The text goes through a 250-byte buffer of the task allocator.
  char* text = static_cast<char*>(CoTaskMemAlloc(250));
  if (!text) return VYX_E_OUT_OF_MEMORY;
  std::snprintf(text, 250, "To set this Direct channel to be differential, base channel number %u must be unoccupied.",
                static_cast<unsigned>(partner));
  // The result is kept so that the buffer can be freed after the report has used it.
  const HRESULT hr = ReportDirect(VYX_E_POSITION_OCCUPIED, text);
  CoTaskMemFree(text);
  return hr;
}

// The put calls this after storing the flag, so whatever the expansion reads back from the channel
// is already the new mode.
HRESULT RefreshExpansionPlaces(VyxObject& channel) noexcept {
  const CComPtr<_IIntAnalogInput> expansion = channel.ParentAs<_IIntAnalogInput>();
  if (!expansion) return VYX_E_NULL_POINTER;
  return expansion->UpdateABCs();
}

HRESULT FetchDeviceDiffMode(VyxObject& channel, bool* differential) noexcept {
  *differential = false;
  const CComPtr<IVyxBase> expansion = channel.ParentAs<IVyxBase>();
  if (!expansion) return VYX_E_NULL_POINTER;
  CComPtr<IVyxBase> device;
  RETURN_IF_FAILED(expansion->get_Parent(&device));
  if (!device) return VYX_E_NULL_POINTER;
  CComPtr<_IIntDevice> owner;
  RETURN_IF_FAILED(device.QueryInterface(&owner));
  VARIANT_BOOL mode = VARIANT_FALSE;
  // Any nonzero mode counts as differential, so -1 and 1 both give true.
  RETURN_IF_FAILED(owner->get_DiffMode(&mode));
  *differential = mode != 0;
  return S_OK;
}

// Saved as 1 rather than the COM TRUE of -1, because the reader accepts only 1 or 0.
HRESULT WriteDifferentialMode(IQvnPersistNode* node, SHORT differential) noexcept {
  return WriteKeyProperty(node, pkDifferentialMode, CComVariant(static_cast<SHORT>(differential ? 1 : 0)));
}

HRESULT ReadDifferentialMode(IUnknown* node, const CLSID& identity,
                             const std::function<HRESULT(VARIANT_BOOL)>& put) noexcept {
  CComPtr<IQvnPersistNode> own;
  if (!node) return VYX_E_NULL_POINTER;
  RETURN_IF_FAILED(node->QueryInterface(IQvnPersistNode::iid, reinterpret_cast<void**>(&own)));
  const SavedElement saved(own, identity, IQvnPersist::iid);
  const HRESULT hr = saved.Apply<LONG>(pkDifferentialMode, kSavedOneFlag, [&](LONG differential) {
    return put(differential ? VARIANT_TRUE : VARIANT_FALSE);
  });
  // Success codes other than S_OK are folded into S_OK, so the caller sees either a failure or a
  // plain success.
  return FAILED(hr) ? hr : S_OK;
}

}  // namespace quendo
