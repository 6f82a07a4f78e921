#include "digital_io/digital_ios.h"

#include "base/create.h"
#include "channels/expansion_device.h"
#include "channels/position_argument.h"
#include "com/ccomvariant.h"
#include "com/error_info.h"
#include "com/guarded.h"
#include "conditions/condition_persist.h"
#include "digital_io/digital_io_kinds.h"
#include "errors/report.h"
#include "persist/persist_io.h"
#include "persist/persist_keys.h"
#include "quendo/catalogues.h"
#include "quendo/devices.h"

namespace quendo {
namespace {

constexpr char kNotSupported[] = "This device does not support that DigitalIOType.";

HRESULT Report(HRESULT code, std::string_view text = {}) noexcept {
  return text.empty() ? ReportModelError(code, CLSID_DigitalIOs, IDigitalIOs::iid)
                      : ReportModelError(code, CLSID_DigitalIOs, IDigitalIOs::iid, text);
}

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

// ---- removal ----

// The index first, then the scan list, then the item; the item goes even
// when the scan list failed.
HRESULT DigitalIOs::RemoveOne(LONG index) {
  if (index < 1 || index > Count()) return Report(VYX_E_INDEX_OUT_OF_RANGE);
  HRESULT first = S_OK;
  if (const CComPtr<IExpansion> card = ItemAs<IExpansion>(index))
    first = RemoveExpansionFromScanList(GetParent(), card);
  RETURN_IF_FAILED(Collection::RemoveAt(index));
  return first;
}

HRESULT DigitalIOs::RemoveByIndex(LONG index) {
  return com::Guarded(ClassId(), IDigitalIOs::iid, [&]() -> HRESULT {
    RETURN_IF_FAILED(RemoveOne(index));
    return UpdateABAs();
  });
}

HRESULT DigitalIOs::RemoveByName(BSTR name) {
  return com::Guarded(ClassId(), IDigitalIOs::iid, [&]() -> HRESULT {
    const auto items = Items();
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (!items[i]) return Report(VYX_E_NULL_POINTER);
      CComPtr<IVyxBase> item;
      RETURN_IF_FAILED(items[i].QueryInterface(&item));
      CComBSTR itemName;
      RETURN_IF_FAILED(item->get_Name(&itemName));
      if (!SameExpansionName(itemName, name)) continue;
      RETURN_IF_FAILED(RemoveOne(static_cast<LONG>(i + 1)));
      break;
    }
    return UpdateABAs();
  });
}

HRESULT DigitalIOs::RemoveAll() {
  return com::Guarded(ClassId(), IDigitalIOs::iid, [&]() -> HRESULT {
    for (LONG n = Count(); n > 0; --n) RETURN_IF_FAILED(RemoveOne(1));
    return UpdateABAs();
  });
}

HRESULT DigitalIOs::UpdateABAs() {
  CComPtr<IDevice> device;
  RETURN_IF_FAILED(GetParentAs(&device));
  CComPtr<IAvailableBaseAddresses> places;
  RETURN_IF_FAILED(device->get_AvailableBaseAddresses(&places));
  CComPtr<_IIntAvailableBaseAddresses> inner;
  RETURN_IF_FAILED(places.QueryInterface(&inner));
  return inner->Update();
}

// ---- persistence ----

HRESULT DigitalIOs::CreateOwnNode(IUnknown* document, IQvnPersistNode** node) {
  return WriteNamedNode(document, PersistKeyText(pkDigitalIOs), node);
}

HRESULT DigitalIOs::ConsumeOwnNode(IUnknown* node) {
  return com::Guarded(ClassId(), IQvnPersist::iid, [&]() -> HRESULT {
    return ForEachChild(node, [&](IQvnPersistNode* child) {
      // A child that fails any step is skipped without report.
      LONG type = 0;
      LONG address = 0;
      LONG position = 0;
      if (ReadKeyLong(child, pkDigitalIOType, &type) != S_OK || ReadKeyLong(child, pkBaseAddress, &address) != S_OK ||
          ReadKeyLong(child, pkModulePosition, &position) != S_OK) {
        SetErrorInfo(0, nullptr);
        return;
      }
      CComPtr<IDigitalIO> card;
      if (IgnoreFailure(Add(static_cast<DigitalIOType>(type), static_cast<DeviceBaseAddress>(address),
                            CComVariant(position), &card)))
        return;
      CComPtr<IQvnPersist> persist;
      if (SUCCEEDED(card.QueryInterface(&persist))) IgnoreFailure(persist->ConsumeOwnNode(child));
    });
  });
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
