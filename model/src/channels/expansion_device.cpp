/*
 * Climbs parent links: an expansion asks its device for the type, and a removal goes from the
 * device through its acquisition and config to the scan list, with no state kept between calls.
 */
#include "channels/expansion_device.h"

#include "com/error_info.h"
#include "com/guarded.h"
#include "quendo/acquisition.h"
#include "quendo/config.h"
#include "quendo/devices.h"
#include "quendo/scan_list.h"

namespace quendo {

DeviceType FetchExpansionDeviceType(VyxObject& expansion) noexcept {
  DeviceType type = dtUnknown;
  const CComPtr<IDevice> device = expansion.ParentAs<IDevice>();
  if (!device || FAILED(device->get_DeviceType(&type))) {
    SetErrorInfo(0, nullptr);
    return dtUnknown;
  }
  return type;
}

HRESULT RemoveExpansionFromScanList(IUnknown* device, IExpansion* expansion) noexcept {
  if (!device) return VYX_E_NULL_POINTER;
  CComPtr<IVyxBase> owner;
  RETURN_IF_FAILED(device->QueryInterface(IVyxBase::iid, reinterpret_cast<void**>(&owner)));
  CComPtr<IVyxBase> parent;
  RETURN_IF_FAILED(owner->get_Parent(&parent));
  // A device outside any acquisition has no scan list to leave.
  CComPtr<IAcq> acquisition;
  // S_FALSE is a success code, so a caller testing with FAILED, such as RemoveOne, still takes the
  // item out of its collection.
  if (!parent || FAILED(parent.QueryInterface(&acquisition))) return S_FALSE;
  CComPtr<IConfig> config;
  RETURN_IF_FAILED(acquisition->get_Config(&config));
  CComPtr<IScanList> scanList;
  RETURN_IF_FAILED(config->get_ScanList(&scanList));
  CComPtr<_IIntScanList> inner;
  RETURN_IF_FAILED(scanList.QueryInterface(&inner));
  return inner->RemoveExp(expansion);
}

// A null BSTR has length 0, so it equals an empty one and the loop never reads it.
bool SameExpansionName(BSTR a, BSTR b) noexcept {
  const UINT length = SysStringLen(a);
  if (length != SysStringLen(b)) return false;
  // Only A to Z fold: Ä and ä stay different.
  auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; };
  for (UINT i = 0; i < length; ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

}  // namespace quendo
