#include "analog_inputs/analog_inputs.h"

#include "analog_inputs/analog_input_kinds.h"
#include "base/create.h"
#include "channels/expansion_device.h"
#include "channels/position_argument.h"
#include "com/ccomvariant.h"
#include "com/error_info.h"
#include "com/guarded.h"
#include "conditions/condition_persist.h"
#include "errors/report.h"
#include "persist/persist_io.h"
#include "persist/persist_keys.h"
#include "quendo/acquisition.h"
#include "quendo/catalogues.h"
#include "quendo/config.h"
#include "quendo/devices.h"
#include "quendo/scan_list.h"

namespace quendo {
namespace {

HRESULT Report(HRESULT code, std::string_view text = {}) noexcept {
  return text.empty() ? ReportModelError(code, CLSID_AnalogInputs, IAnalogInputs::iid)
                      : ReportModelError(code, CLSID_AnalogInputs, IAnalogInputs::iid, text);
}

}  // namespace

HRESULT AnalogInputs::Init() {
  SetCollectionType(ctAnalogInputs);
  return SetName(u"Analog Input Collection");
}

HRESULT AnalogInputs::Add(AnalogInputType type, DeviceBaseChannel baseChannel, VARIANT modulePosition,
                          IAnalogInput** input) {
  if (!input) return VYX_E_NULL_POINTER;
  *input = nullptr;
  return com::Guarded(ClassId(), IAnalogInputs::iid, [&]() -> HRESULT {
    DeviceModulePosition position = dmpPosition0;
    RETURN_IF_FAILED(ModulePositionArgument(modulePosition, &position));
    CComPtr<IDevice> device;
    RETURN_IF_FAILED(GetParentAs(&device));
    DeviceType deviceType = dtUnknown;
    RETURN_IF_FAILED(device->get_DeviceType(&deviceType));
    CComPtr<_IIntDevice> owner;
    RETURN_IF_FAILED(device.QueryInterface(&owner));
    BOOL answer = FALSE;
    if (FAILED(owner->VerifyExpansionType(otAI, type, &answer)) || !answer)
      return Report(VYX_E_NOT_SUPPORTED_BY_DEVICE);
    if (FAILED(owner->IsAnalogModulePositionOccupied(baseChannel, position, static_cast<AnalogIOType>(type),
                                                     &answer)) ||
        answer)
      return Report(VYX_E_POSITION_OCCUPIED);
    CComPtr<IAnalogInput> expansion;
    RETURN_IF_FAILED(CreateExpansion(type, deviceType, &expansion));
    CComPtr<_IIntBase> inner;
    RETURN_IF_FAILED(expansion.QueryInterface(&inner));
    RETURN_IF_FAILED(inner->put_Parent(device));
    const HRESULT initialised = inner->Init();
    // Appended whatever Init answered (a failed one stays in the collection).
    RETURN_IF_FAILED(AppendItem(expansion));
    RETURN_IF_FAILED(initialised);
    CComPtr<_IIntAnalogInput> place;
    RETURN_IF_FAILED(expansion.QueryInterface(&place));
    RETURN_IF_FAILED(place->SetBaseChannel(baseChannel));
    RETURN_IF_FAILED(place->SetModulePosition(position));
    *input = expansion.Detach();
    return S_OK;
  });
}

// ---- removal ----

HRESULT AnalogInputs::RemoveFromScanList(IExpansion* expansion) {
  return RemoveExpansionFromScanList(GetParent(), expansion);
}

// The index first, then the scan list, then the item; the item goes even
// when the scan list failed.
HRESULT AnalogInputs::RemoveOne(LONG index) {
  if (index < 1 || index > Count()) return Report(VYX_E_INDEX_OUT_OF_RANGE);
  HRESULT first = S_OK;
  if (const CComPtr<IExpansion> expansion = ItemAs<IExpansion>(index)) first = RemoveFromScanList(expansion);
  RETURN_IF_FAILED(Collection::RemoveAt(index));
  return first;
}

HRESULT AnalogInputs::RemoveByIndex(LONG index) {
  return com::Guarded(ClassId(), IAnalogInputs::iid, [&]() -> HRESULT {
    RETURN_IF_FAILED(RemoveOne(index));
    return UpdateABCs();
  });
}

HRESULT AnalogInputs::RemoveByName(BSTR name) {
  return com::Guarded(ClassId(), IAnalogInputs::iid, [&]() -> HRESULT {
    const auto items = Items();
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (!items[i]) return Report(VYX_E_NULL_POINTER);
      CComPtr<IVyxBase> item;
      RETURN_IF_FAILED(items[i].QueryInterface(&item));
      CComBSTR itemName;
      RETURN_IF_FAILED(item->get_Name(&itemName));
      if (!SameExpansionName(itemName, name)) continue;
      RETURN_IF_FAILED(RemoveOne(static_cast<LONG>(i + 1)));
      return UpdateABCs();
    }
    return UpdateABCs();
  });
}

HRESULT AnalogInputs::RemoveAll() {
  return com::Guarded(ClassId(), IAnalogInputs::iid, [&]() -> HRESULT {
    for (LONG n = Count(); n > 0; --n) RETURN_IF_FAILED(RemoveOne(1));
    return UpdateABCs();
  });
}

HRESULT AnalogInputs::UpdateABCs() {
  CComPtr<IDevice> device;
  RETURN_IF_FAILED(GetParentAs(&device));
  CComPtr<IAvailableBaseChannels> places;
  RETURN_IF_FAILED(device->get_AvailableBaseChannels(&places));
  CComPtr<_IIntAvailableBaseChannels> inner;
  RETURN_IF_FAILED(places.QueryInterface(&inner));
  return inner->Update();
}

// ---- persistence ----

HRESULT AnalogInputs::CreateOwnNode(IUnknown* document, IQvnPersistNode** node) {
  if (!node) return VYX_E_NULL_POINTER;
  *node = nullptr;
  return com::Guarded(ClassId(), IQvnPersist::iid, [&]() -> HRESULT {
    CComPtr<IQvnPersistNode> own;
    RETURN_IF_FAILED(CreateKeyNode(document, pkAnalogInputs, &own));
    for (const CComPtr<IDispatch>& item : Items()) {
      CComPtr<IQvnPersist> persist;
      if (!item || FAILED(item.QueryInterface(&persist))) continue;
      CComPtr<IQvnPersistNode> child;
      RETURN_IF_FAILED(persist->CreateOwnNode(document, &child));
      RETURN_IF_FAILED(own->AppendNode(child));
    }
    *node = own.Detach();
    return S_OK;
  });
}

HRESULT AnalogInputs::ConsumeOwnNode(IUnknown* node) {
  return com::Guarded(ClassId(), IQvnPersist::iid, [&]() -> HRESULT {
    return ForEachChild(node, [&](IQvnPersistNode* child) {
      // A child that fails any step is skipped without report.
      LONG type = 0;
      LONG base = 0;
      LONG position = 0;
      if (ReadKeyLong(child, pkAnalogInputType, &type) != S_OK || ReadKeyLong(child, pkBaseChannel, &base) != S_OK ||
          ReadKeyLong(child, pkModulePosition, &position) != S_OK) {
        SetErrorInfo(0, nullptr);
        return;
      }
      CComPtr<IAnalogInput> expansion;
      if (IgnoreFailure(Add(static_cast<AnalogInputType>(type), static_cast<DeviceBaseChannel>(base),
                            CComVariant(position), &expansion)))
        return;
      CComPtr<IQvnPersist> persist;
      if (SUCCEEDED(expansion.QueryInterface(&persist))) IgnoreFailure(persist->ConsumeOwnNode(child));
    });
  });
}

HRESULT CreateAnalogInputCollection(IUnknown* device, IAnalogInputs** out) noexcept {
  return CreateChild<AnalogInputs>(device, out);
}

}  // namespace quendo
