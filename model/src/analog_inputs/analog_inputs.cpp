/*
 * Creates a device's analog-input expansions and keeps them as a collection. Add puts a request to
 * the device's own checks for type and place, builds the expansion, gives it its parent,
 * initialises it, appends it and only then tells it where it sits. Loading goes through Add as
 * well, so a saved expansion meets the same checks as one added by a caller.
 */
#include "analog_inputs/analog_inputs.h"

#include "analog_inputs/analog_input_kinds.h"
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
    // A check that fails and a plain "no" end in the same error; the device's own HRESULT does not
    // reach the caller.
    if (FAILED(owner->VerifyExpansionType(otAI, type, &answer)) || !answer)
      return Report(VYX_E_NOT_SUPPORTED_BY_DEVICE);
    // A failed query counts as occupied, so an expansion is created only after the device has
    // positively answered that the place is free.
    if (FAILED(owner->IsAnalogModulePositionOccupied(baseChannel, position, static_cast<AnalogIOType>(type),
                                                     &answer)) ||
        answer)
      return Report(VYX_E_POSITION_OCCUPIED);
    CComPtr<IAnalogInput> expansion;
    RETURN_IF_FAILED(CreateExpansion(type, deviceType, &expansion));
    CComPtr<_IIntBase> inner;
    RETURN_IF_FAILED(expansion.QueryInterface(&inner));
    // The parent goes in before Init: direct channels find the device through their expansion's
    // parent and may ask it for its mode when they are initialised.
    RETURN_IF_FAILED(inner->put_Parent(device));
    const HRESULT initialised = inner->Init();
    // Appended whatever Init answered (a failed one stays in the collection).
    RETURN_IF_FAILED(AppendItem(expansion));
    RETURN_IF_FAILED(initialised);
    CComPtr<_IIntAnalogInput> place;
    RETURN_IF_FAILED(expansion.QueryInterface(&place));
    // The caller's pointer is filled only after both setters succeed; on an earlier return it
    // stays null.
    RETURN_IF_FAILED(place->SetBaseChannel(baseChannel));
    RETURN_IF_FAILED(place->SetModulePosition(position));
    *input = expansion.Detach();
    return S_OK;
  });
}

// ---- free places ----

HRESULT AnalogInputs::UpdateABCs() {
  return UpdateDevicePlaces<_IIntAvailableBaseChannels>(&IDevice::get_AvailableBaseChannels);
}

// ---- persistence ----

HRESULT AnalogInputs::CreateOwnNode(IUnknown* document, IQvnPersistNode** node) {
  return WriteEveryItemNode(document, pkAnalogInputs, node);
}

HRESULT AnalogInputs::ConsumeOwnNode(IUnknown* node) {
  return ReadPlacedItems(node, pkAnalogInput, pkAnalogInputType, pkBaseChannel, &IAnalogInputs::Add);
}

HRESULT CreateAnalogInputCollection(IUnknown* device, IAnalogInputs** out) noexcept {
  return CreateChild<AnalogInputs>(device, out);
}

}  // namespace quendo
