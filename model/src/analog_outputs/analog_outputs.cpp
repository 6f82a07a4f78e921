#include "analog_outputs/analog_outputs.h"

#include "analog_outputs/analog_output_kind.h"
#include "base/create.h"
#include "channels/position_argument.h"
#include "com/ccomvariant.h"
#include "com/error_info.h"
#include "com/guarded.h"
#include "conditions/condition_persist.h"
#include "errors/report.h"
#include "persist/persist_io.h"
#include "persist/persist_keys.h"
#include "quendo/catalogues.h"
#include "quendo/devices.h"

namespace quendo {
namespace {

HRESULT Report(HRESULT code) noexcept { return ReportModelError(code, CLSID_AnalogOutputs, IAnalogOutputs::iid); }

}  // namespace

HRESULT AnalogOutputs::Init() {
  SetCollectionType(ctAnalogOutputs);
  return SetName(u"Analog Output Collection");
}

HRESULT AnalogOutputs::Add(AnalogOutputType type, DeviceBaseChannel baseChannel, VARIANT modulePosition,
                           IAnalogOutput** output) {
  if (!output) return VYX_E_NULL_POINTER;
  *output = nullptr;
  return com::Guarded(ClassId(), IAnalogOutputs::iid, [&]() -> HRESULT {
    DeviceModulePosition position = dmpPosition0;
    RETURN_IF_FAILED(ModulePositionArgument(modulePosition, &position));
    CComPtr<IDevice> device;
    RETURN_IF_FAILED(GetParentAs(&device));
    CComPtr<_IIntDevice> owner;
    RETURN_IF_FAILED(device.QueryInterface(&owner));
    BOOL answer = FALSE;
    if (FAILED(owner->VerifyExpansionType(otAO, type, &answer)) || !answer)
      return Report(VYX_E_NOT_SUPPORTED_BY_DEVICE);
    if (FAILED(owner->IsAnalogModulePositionOccupied(baseChannel, position, static_cast<AnalogIOType>(type),
                                                     &answer)) ||
        answer)
      return Report(VYX_E_POSITION_OCCUPIED);
    CComPtr<IAnalogOutput> made;
    RETURN_IF_FAILED(CreateAnalogOutput(type, &made));
    CComPtr<_IIntBase> inner;
    RETURN_IF_FAILED(made.QueryInterface(&inner));
    RETURN_IF_FAILED(inner->put_Parent(device));
    // Appended and placed before its Init, which counts it among the
    // device's outputs; a failing step leaves it in the collection.
    RETURN_IF_FAILED(AppendItem(made));
    CComPtr<_IIntAnalogOutput> place;
    RETURN_IF_FAILED(made.QueryInterface(&place));
    RETURN_IF_FAILED(place->SetBaseChannel(baseChannel));
    RETURN_IF_FAILED(place->SetModulePosition(position));
    RETURN_IF_FAILED(inner->Init());
    *output = made.Detach();
    return S_OK;
  });
}

// ---- removal ----

HRESULT AnalogOutputs::RemoveByIndex(LONG index) {
  return com::Guarded(ClassId(), IAnalogOutputs::iid, [&]() -> HRESULT {
    // The index is checked before any item is looked at.
    if (index < 1 || index > Count()) return Report(VYX_E_INDEX_OUT_OF_RANGE);
    RETURN_IF_FAILED(RemoveAt(index));
    return UpdateABCs();
  });
}

HRESULT AnalogOutputs::RemoveByName(BSTR name) {
  return com::Guarded(ClassId(), IAnalogOutputs::iid, [&]() -> HRESULT {
    for (const CComPtr<IDispatch>& item : Items())
      if (!item) return Report(VYX_E_NULL_POINTER);
    RETURN_IF_FAILED(RemoveNamed(name));
    return UpdateABCs();
  });
}

HRESULT AnalogOutputs::RemoveAll() {
  return com::Guarded(ClassId(), IAnalogOutputs::iid, [&]() -> HRESULT {
    for (LONG n = Count(); n > 0; --n) RETURN_IF_FAILED(RemoveAt(1));
    return UpdateABCs();
  });
}

HRESULT AnalogOutputs::UpdateABCs() {
  CComPtr<IDevice> device;
  RETURN_IF_FAILED(GetParentAs(&device));
  CComPtr<IAvailableBaseChannels> places;
  RETURN_IF_FAILED(device->get_AvailableBaseChannels(&places));
  CComPtr<_IIntAvailableBaseChannels> inner;
  RETURN_IF_FAILED(places.QueryInterface(&inner));
  return inner->Update();
}

// ---- persistence ----

HRESULT AnalogOutputs::CreateOwnNode(IUnknown* document, IQvnPersistNode** node) {
  if (!node) return VYX_E_NULL_POINTER;
  *node = nullptr;
  return com::Guarded(ClassId(), IQvnPersist::iid, [&]() -> HRESULT {
    CComPtr<IQvnPersistNode> own;
    RETURN_IF_FAILED(CreateKeyNode(document, pkAnalogOutputs, &own));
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

HRESULT AnalogOutputs::ConsumeOwnNode(IUnknown* node) {
  return com::Guarded(ClassId(), IQvnPersist::iid, [&]() -> HRESULT {
    return ForEachChild(node, [&](IQvnPersistNode* child) {
      // A child that fails any step is skipped without report.
      LONG type = 0;
      LONG base = 0;
      LONG position = 0;
      if (ReadKeyLong(child, pkAnalogOutputType, &type) != S_OK || ReadKeyLong(child, pkBaseChannel, &base) != S_OK ||
          ReadKeyLong(child, pkModulePosition, &position) != S_OK) {
        SetErrorInfo(0, nullptr);
        return;
      }
      CComPtr<IAnalogOutput> output;
      if (IgnoreFailure(Add(static_cast<AnalogOutputType>(type), static_cast<DeviceBaseChannel>(base),
                            CComVariant(position), &output)))
        return;
      CComPtr<IQvnPersist> persist;
      if (SUCCEEDED(output.QueryInterface(&persist))) IgnoreFailure(persist->ConsumeOwnNode(child));
    });
  });
}

HRESULT CreateAnalogOutputCollection(IUnknown* device, IAnalogOutputs** out) noexcept {
  return CreateChild<AnalogOutputs>(device, out);
}

}  // namespace quendo
