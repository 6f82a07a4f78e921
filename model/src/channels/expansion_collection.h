// ExpansionCollection: what the device's expansion collections (analog
// inputs and outputs, digital I/O cards, counters) do alike. Removal checks
// the index before it looks at any item, takes the item out of the
// acquisition's scan list, then out of the collection (only when the scan
// list let it go), and ends by refreshing the device's free places (`Refresh`,
// the collection's internal update). Errors are reported as the collection's
// class and interface. The persistence helpers write every item's element
// and read saved items back through the collection's own Add.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <vector>
#include <string_view>

#include "base/collection.h"
#include "channels/expansion_device.h"
#include "com/ccomvariant.h"
#include "com/error_info.h"
#include "com/guarded.h"
#include "conditions/condition_persist.h"
#include "errors/report.h"
#include "persist/load_refusal.h"
#include "persist/persist_io.h"
#include "persist/persist_keys.h"
#include "quendo/analog_io.h"
#include "quendo/devices.h"
#include "quendo/digital_io.h"
#include "quendo/expansions.h"

namespace quendo {

// What a saved expansion's element names it by: its type, place and module
// position ({-1, -1, -1} when it cannot tell).
template <class Item, class Owner, class Type, class Place>
std::array<LONG, 3> SavedIdentityOf(Item* item, HRESULT (Owner::*type)(Type*),
                                    HRESULT (Owner::*place)(Place*)) noexcept {
  Type kind{};
  Place at{};
  DeviceModulePosition module{};
  if (FAILED((item->*type)(&kind)) || FAILED((item->*place)(&at)) || FAILED(item->get_ModulePosition(&module)))
    return {-1, -1, -1};
  return {static_cast<LONG>(kind), static_cast<LONG>(at), static_cast<LONG>(module)};
}
inline std::array<LONG, 3> SavedIdentity(IAnalogInput* input) noexcept {
  return SavedIdentityOf(input, &IAnalogInput::get_AnalogInputType, &IAnalogInput::get_BaseChannel);
}
inline std::array<LONG, 3> SavedIdentity(IAnalogOutput* output) noexcept {
  return SavedIdentityOf(output, &IAnalogOutput::get_AnalogOutputType, &IAnalogOutput::get_BaseChannel);
}
inline std::array<LONG, 3> SavedIdentity(IDigitalIO* card) noexcept {
  return SavedIdentityOf(card, &IDigitalIO::get_DigitalIOType, &IDigitalIO::get_BaseAddress);
}

template <class Interface, class Internal, HRESULT (Internal::*Refresh)()>
class ExpansionCollection : public Collection<Interface, Internal> {
 public:
  // IVyxCollFull: each followed by Refresh.
  HRESULT RemoveByIndex(LONG index) {
    return com::Guarded(this->ClassId(), Interface::iid, [&]() -> HRESULT {
      RETURN_IF_FAILED(RemoveOne(index));
      return RefreshPlaces();
    });
  }

  HRESULT RemoveByName(BSTR name) {
    return com::Guarded(this->ClassId(), Interface::iid, [&]() -> HRESULT {
      const auto items = this->Items();
      for (std::size_t i = 0; i < items.size(); ++i) {
        if (!items[i]) return Report(VYX_E_NULL_POINTER);
        CComPtr<IVyxBase> item;
        RETURN_IF_FAILED(items[i].QueryInterface(&item));
        CComBSTR itemName;
        RETURN_IF_FAILED(item->get_Name(&itemName));
        if (!NameMatches(itemName, name)) continue;
        RETURN_IF_FAILED(RemoveOne(static_cast<LONG>(i + 1)));
        break;
      }
      return RefreshPlaces();
    });
  }

  HRESULT RemoveAll() {
    return com::Guarded(this->ClassId(), Interface::iid, [&]() -> HRESULT {
      for (LONG n = this->Count(); n > 0; --n) RETURN_IF_FAILED(RemoveOne(1));
      return RefreshPlaces();
    });
  }

 protected:
  // Reports `code` (with `text` when given) as this collection's class and interface.
  HRESULT Report(HRESULT code, std::string_view text = {}) const noexcept {
    return text.empty() ? ReportModelError(code, this->ClassId(), Interface::iid)
                        : ReportModelError(code, this->ClassId(), Interface::iid, text);
  }

  // Refreshes the device's catalogue of free places that `get` fetches
  // (its internal interface `InnerPlaces` does the update).
  template <class InnerPlaces, class Places>
  HRESULT UpdateDevicePlaces(HRESULT (IDevice::*get)(Places**)) {
    CComPtr<IDevice> device;
    RETURN_IF_FAILED(this->GetParentAs(&device));
    CComPtr<Places> places;
    RETURN_IF_FAILED((device.Get()->*get)(&places));
    CComPtr<InnerPlaces> inner;
    RETURN_IF_FAILED(places.QueryInterface(&inner));
    return inner->Update();
  }

  // Takes `expansion` out of the acquisition's scan list before it leaves.
  virtual HRESULT LeaveScanList(IExpansion* expansion) {
    return RemoveExpansionFromScanList(this->GetParent(), expansion);
  }
  // Whether an item named `itemName` is the one RemoveByName asks for.
  virtual bool NameMatches(BSTR itemName, BSTR wanted) const noexcept { return SameExpansionName(itemName, wanted); }

  // An element named by `elementKey` holding the element of each item that
  // can write one; an item that cannot is passed over, a failing write ends it.
  HRESULT WriteEveryItemNode(IUnknown* document, UINT elementKey, IQvnPersistNode** node) {
    if (!node) return VYX_E_NULL_POINTER;
    *node = nullptr;
    return com::Guarded(this->ClassId(), IQvnPersist::iid, [&]() -> HRESULT {
      CComPtr<IQvnPersistNode> own;
      RETURN_IF_FAILED(CreateKeyNode(document, elementKey, &own));
      for (const CComPtr<IDispatch>& item : this->Items()) {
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

  // Reads each child of `node` as a saved item (an element named by
  // `itemKey`; another element refuses the file): its type (`typeKey`), its
  // place (`placeKey`) and its module position; adds it again with `add` and
  // hands the new item the child. Every one of the three is written with the
  // item: a missing one, one that is no number, or an item `add` refuses
  // refuses the file, as does a failure of the item's own reader. An item
  // the collection held before (one its device makes itself) takes the
  // element of its type and place, and leaves when the file holds none:
  // before any item is added, so that its place is free for the file's own
  // (a Tqm41 whose internal card was removed and its base channel used).
  // The items end in the file's order, the one its scan list counts by.
  template <class Type, class Place, class Item>
  HRESULT ReadPlacedItems(IUnknown* node, UINT itemKey, UINT typeKey, UINT placeKey,
                          HRESULT (Interface::*add)(Type, Place, VARIANT, Item**)) {
    return com::Guarded(this->ClassId(), IQvnPersist::iid, [&]() -> HRESULT {
      struct SavedItem {
        CComPtr<IQvnPersistNode> element;
        std::array<LONG, 3> identity;
        CComPtr<Item> held;  // the item the collection held of that identity
      };
      std::vector<SavedItem> saved;
      HRESULT failure = S_OK;
      const HRESULT walked = ForEachSavedItem(node, itemKey, this->ClassId(), [&](IQvnPersistNode* child) {
        if (FAILED(failure)) return;
        const SavedElement element(child, this->ClassId(), IQvnPersist::iid);
        std::array<LONG, 3> values{};
        const UINT keys[3] = {typeKey, placeKey, pkModulePosition};
        for (std::size_t k = 0; k < 3; ++k) {
          const HRESULT read = element.Read(keys[k], SavedDomain::Any(), &values[k]);
          if (FAILED(read)) {
            failure = read;
            return;
          }
        }
        saved.push_back({CComPtr<IQvnPersistNode>(child), values, {}});
      });
      RETURN_IF_FAILED(walked);
      RETURN_IF_FAILED(failure);

      std::vector<CComPtr<Item>> held;
      for (const CComPtr<IDispatch>& item : this->Items()) held.push_back(CComPtr<IDispatch>(item).As<Item>());
      for (SavedItem& item : saved) {
        const auto same = [&](const CComPtr<Item>& h) { return h && SavedIdentity(h.Get()) == item.identity; };
        if (const auto found = std::ranges::find_if(held, same); found != held.end()) {
          item.held = std::move(*found);
          held.erase(found);
        }
      }
      for (const CComPtr<Item>& left : held) {
        const std::vector<CComPtr<IDispatch>> items = this->Items();
        for (std::size_t i = 0; i < items.size(); ++i) {
          if (left && items[i].template As<Item>() == left) RETURN_IF_FAILED(RemoveOne(static_cast<LONG>(i + 1)));
        }
      }

      SavedPlaces places;
      std::vector<CComPtr<IDispatch>> order;  // the file's order, which its scan list counts by
      for (SavedItem& item : saved) {
        const SavedElement element(item.element, this->ClassId(), IQvnPersist::iid);
        const auto& values = item.identity;
        CComPtr<Item> made = std::move(item.held);
        if (!made) {
          Interface& self = *this;
          const HRESULT added =
              (self.*add)(static_cast<Type>(values[0]), static_cast<Place>(values[1]), CComVariant(values[2]), &made);
          if (FAILED(added)) {
            // Another module position of the place went to an earlier element:
            // its type took the whole place.
            const std::optional<LONG> earlier = places.TypeAt(values[1]);
            if (added == VYX_E_POSITION_OCCUPIED && earlier && !places.Taken(values[1], values[2]))
              return element.RefuseTakenBy(placeKey, typeKey, *earlier);
            const UINT wrong = ModulePositionAlone(added, values, add) ? pkModulePosition : placeKey;
            return element.RefuseAdded(added, typeKey, wrong, places.Taken(values[1], values[2]));
          }
        }
        places.Take(values[1], values[2], values[0]);
        order.push_back(made.template As<IDispatch>());
        CComPtr<IQvnPersist> persist;
        RETURN_IF_FAILED(made.QueryInterface(&persist));
        RETURN_IF_FAILED(persist->ConsumeOwnNode(item.element));
      }
      // An item the collection held before keeps no place of its own: it
      // stands where the file has it, and its ID says so.
      RETURN_IF_FAILED(this->ArrangeItems(order));
      return this->RenumberItems();
    });
  }

 private:
  using Base = Collection<Interface, Internal>;

  // Whether a refused place is refused for its module position alone: the
  // type fits the place at the first module position. Only for a file being
  // refused: the probe's item stays in an acquisition that is let go.
  template <class Type, class Place, class Item>
  bool ModulePositionAlone(HRESULT added, const std::array<LONG, 3>& values,
                           HRESULT (Interface::*add)(Type, Place, VARIANT, Item**)) {
    if (added != VYX_E_POSITION_OCCUPIED || values[2] == dmpPosition0) return false;
    CComPtr<Item> probe;
    Interface& self = *this;
    const bool fits = SUCCEEDED((self.*add)(static_cast<Type>(values[0]), static_cast<Place>(values[1]),
                                            CComVariant(static_cast<LONG>(dmpPosition0)), &probe));
    SetErrorInfo(0, nullptr);
    return fits;
  }

  HRESULT RefreshPlaces() { return (static_cast<Internal&>(*this).*Refresh)(); }

  // The index first, then the scan list, then the item. When the scan list
  // refuses (a run in progress) the item stays: its channels would otherwise
  // be scanned and saved without an owner.
  HRESULT RemoveOne(LONG index) {
    if (index < 1 || index > this->Count()) return Report(VYX_E_INDEX_OUT_OF_RANGE);
    if (const CComPtr<IExpansion> expansion = this->template ItemAs<IExpansion>(index))
      RETURN_IF_FAILED(LeaveScanList(expansion));
    RETURN_IF_FAILED(Base::RemoveAt(index));
    return S_OK;
  }
};

}  // namespace quendo
