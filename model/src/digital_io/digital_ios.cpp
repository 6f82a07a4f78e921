#include "digital_io/digital_ios.h"

#include "base/create.h"
#include "channels/position_argument.h"
#include "com/ccomvariant.h"
#include "com/guarded.h"
#include "conditions/condition_persist.h"
#include "digital_io/digital_io_kinds.h"
#include "errors/report.h"
#include "persist/persist_keys.h"
#include "quendo/catalogues.h"
#include "quendo/devices.h"

namespace quendo {
namespace {

constexpr char kNotSupported[] = "This device does not support that DigitalIOType.";

// The connectors with one place of their own stand there when no address is given.
DeviceBaseAddress DefaultAddress(DigitalIOType type, DeviceBaseAddress address) noexcept {
  if (address != dbaP2Address0) return address;
  if (type == diotDirectP3) return dbaP3Address0;
  if (type == diotTrxDirect) return dbaTrxAddress0;
  return address;
}

}  // namespace

HRESULT DigitalIOs::Init() {
  SetCollectionType(ctDigitalIOs);
  return SetName(u"Digital IO Collection");
}

HRESULT DigitalIOs::Add(DigitalIOType type, DeviceBaseAddress baseAddress, VARIANT modulePosition,
                        IDigitalIO** card) {
  if (!card) return VYX_E_NULL_POINTER;
  *card = nullptr;
  return com::Guarded(ClassId(), IDigitalIOs::iid, [&]() -> HRESULT {
    DeviceModulePosition position = dmpPosition0;
    RETURN_IF_FAILED(ModulePositionArgument(modulePosition, &position));
    const DeviceBaseAddress address = DefaultAddress(type, baseAddress);
    CComPtr<IDevice> device;
    RETURN_IF_FAILED(GetParentAs(&device));
    CComPtr<_IIntDevice> owner;
    RETURN_IF_FAILED(device.QueryInterface(&owner));
    BOOL answer = FALSE;
    if (FAILED(owner->VerifyExpansionType(otDIO, type, &answer)) || !answer)
      return Report(VYX_E_NOT_SUPPORTED_BY_DEVICE, kNotSupported);
    if (FAILED(owner->IsDigitalModulePositionOccupied(address, position, type, &answer)) || answer)
      return Report(VYX_E_POSITION_OCCUPIED);
    CComPtr<IDigitalIO> made;
    RETURN_IF_FAILED(CreateDigitalIOCard(type, &made));
    CComPtr<_IIntBase> inner;
    RETURN_IF_FAILED(made.QueryInterface(&inner));
    RETURN_IF_FAILED(inner->put_Parent(device));
    const HRESULT initialised = inner->Init();
    // Appended whatever Init answered (a failed one stays in the collection).
    RETURN_IF_FAILED(AppendItem(made));
    RETURN_IF_FAILED(initialised);
    CComPtr<_IIntDigitalIO> place;
    RETURN_IF_FAILED(made.QueryInterface(&place));
    RETURN_IF_FAILED(place->put_BaseAddressNoVerify(address));
    RETURN_IF_FAILED(place->put_ModulePositionNoVerify(position));
    *card = made.Detach();
    return S_OK;
  });
}

// ---- free places ----

HRESULT DigitalIOs::UpdateABAs() {
  return UpdateDevicePlaces<_IIntAvailableBaseAddresses>(&IDevice::get_AvailableBaseAddresses);
}

// ---- persistence ----

HRESULT DigitalIOs::CreateOwnNode(IUnknown* document, IQvnPersistNode** node) {
  return WriteNamedNode(document, PersistKeyText(pkDigitalIOs), node);
}

HRESULT DigitalIOs::ConsumeOwnNode(IUnknown* node) {
  return ReadPlacedItems(node, pkDigitalIO, pkDigitalIOType, pkBaseAddress, &IDigitalIOs::Add);
}

HRESULT ReadDigitalPlaces(IDigitalIOs* cards, std::vector<DigitalPlaceTaken>& places) noexcept {
  if (!cards) return VYX_E_NULL_POINTER;
  return com::Guarded(CLSID_DigitalIOs, IDigitalIOs::iid, [&]() -> HRESULT {
    LONG count = 0;
    RETURN_IF_FAILED(cards->get_Count(&count));
    for (LONG i = 1; i <= count; ++i) {
      CComPtr<IDigitalIO> card;
      RETURN_IF_FAILED(cards->get_Item(i, &card));
      DigitalPlaceTaken place;
      RETURN_IF_FAILED(card->get_DigitalIOType(&place.type));
      RETURN_IF_FAILED(card->get_BaseAddress(&place.baseAddress));
      RETURN_IF_FAILED(card->get_ModuleLimit(&place.moduleLimit));
      RETURN_IF_FAILED(card->get_ModulePosition(&place.modulePosition));
      places.push_back(place);
    }
    return S_OK;
  });
}

HRESULT CreateDigitalIOCollection(IUnknown* device, IDigitalIOs** out) noexcept {
  return CreateChild<DigitalIOs>(device, out);
}

}  // namespace quendo
