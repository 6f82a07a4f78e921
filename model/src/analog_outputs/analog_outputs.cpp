/*
 * Creates and places the device's output expansions, removes them by name, and saves and loads
 * them as a list. Loading passes Add to the reader, so a saved output meets the same device and
 * place checks as a new one. After a change of places the device's available base channels are
 * updated.
 */
#include "analog_outputs/analog_outputs.h"

#include "analog_outputs/analog_output_kind.h"
#include "base/create.h"
#include "channels/position_argument.h"
#include "com/ccomvariant.h"
#include "com/guarded.h"
#include "conditions/condition_persist.h"
#include "errors/report.h"
#include "persist/persist_keys.h"
#include "quendo/catalogues.h"
#include "quendo/devices.h"

namespace quendo {

HRESULT AnalogOutputs::Init() {
  SetCollectionType(ctAnalogOutputs);
  return SetName(u"Analog Output Collection");
}

// Asks the device twice before anything is created, once whether it takes the type and once
// whether the place is free, so a refusal leaves the collection as it was.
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
    // A question that fails counts as a no, here as an unsupported type and below as an occupied
    // position.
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
    // The setters and Init below reach the device through the parent, so it has to be set first.
    RETURN_IF_FAILED(inner->put_Parent(device));
    // Appended and placed before its Init, which counts it among the
    // device's outputs; a failing step leaves it in the collection.
    RETURN_IF_FAILED(AppendItem(made));
    CComPtr<_IIntAnalogOutput> place;
    RETURN_IF_FAILED(made.QueryInterface(&place));
    // The unchecked setters are needed here: the output's module limit is still -1 until Init, and
    // the device has already been asked about the place.
    RETURN_IF_FAILED(place->SetBaseChannel(baseChannel));
    RETURN_IF_FAILED(place->SetModulePosition(position));
    RETURN_IF_FAILED(inner->Init());
    *output = made.Detach();
    return S_OK;
  });
}

// ---- removal ----

HRESULT AnalogOutputs::RemoveByName(BSTR name) {
  return com::Guarded(ClassId(), IAnalogOutputs::iid, [&]() -> HRESULT {
    for (const CComPtr<IDispatch>& item : Items())
      if (!item) return Report(VYX_E_NULL_POINTER);
    RETURN_IF_FAILED(RemoveNamed(name));
    // Reached only after a successful removal; a name that RemoveNamed fails on leaves the places
    // alone.
    return UpdateABCs();
  });
}

HRESULT AnalogOutputs::UpdateABCs() {
  return UpdateDevicePlaces<_IIntAvailableBaseChannels>(&IDevice::get_AvailableBaseChannels);
}

// ---- persistence ----

HRESULT AnalogOutputs::CreateOwnNode(IUnknown* document, IQvnPersistNode** node) {
  return WriteEveryItemNode(document, pkAnalogOutputs, node);
}

HRESULT AnalogOutputs::ConsumeOwnNode(IUnknown* node) {
  return ReadPlacedItems(node, pkAnalogOutput, pkAnalogOutputType, pkBaseChannel, &IAnalogOutputs::Add);
}

HRESULT CreateAnalogOutputCollection(IUnknown* device, IAnalogOutputs** out) noexcept {
  return CreateChild<AnalogOutputs>(device, out);
}

}  // namespace quendo
