// ExpansionCollection: what the device's expansion collections (analog
// inputs and outputs, digital I/O cards, counters) do alike. Removal checks
// the index before it looks at any item, takes the item out of the
// acquisition's scan list, then out of the collection (only when the scan
// list let it go), and ends by refreshing the device's free places (`Refresh`,
// the collection's internal update). Errors are reported as the collection's
// class and interface. The persistence helpers write every item's element
// and read saved items back through the collection's own Add.
#pragma once

#include <cstddef>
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
#include "quendo/devices.h"
#include "quendo/expansions.h"

namespace quendo {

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

  // Reads each child of `node` as a saved item: its type (`typeKey`), its
  // place (`placeKey`) and its module position; adds it again with `add` and
  // hands the new item the child. Every one of the three is written with the
  // item: a missing one, one that is no number, or an item `add` refuses
  // refuses the file, as does a failure of the item's own reader.
  template <class Type, class Place, class Item>
  HRESULT ReadPlacedItems(IUnknown* node, UINT typeKey, UINT placeKey,
                          HRESULT (Interface::*add)(Type, Place, VARIANT, Item**)) {
    return com::Guarded(this->ClassId(), IQvnPersist::iid, [&]() -> HRESULT {
      HRESULT failure = S_OK;
      SavedPlaces places;
      const HRESULT walked = ForEachChild(node, [&](IQvnPersistNode* child) {
        if (FAILED(failure)) return;
        const SavedElement saved(child, this->ClassId(), IQvnPersist::iid);
        LONG values[3] = {};
        const UINT keys[3] = {typeKey, placeKey, pkModulePosition};
        for (std::size_t k = 0; k < 3; ++k) {
          const HRESULT read = saved.ReadRequired(keys[k], SavedDomain::Any(), &values[k]);
          if (read == VYX_E_NO_ATTRIBUTES) {  // the text between elements
            SetErrorInfo(0, nullptr);
            return;
          }
          if (FAILED(read)) {
            failure = read;
            return;
          }
        }
        CComPtr<Item> made;
        Interface& self = *this;
        const HRESULT added =
            (self.*add)(static_cast<Type>(values[0]), static_cast<Place>(values[1]), CComVariant(values[2]), &made);
        if (FAILED(added)) {
          failure = saved.RefuseAdded(added, typeKey, placeKey, places.Taken(values[1], values[2]));
          return;
        }
        places.Take(values[1], values[2]);
        CComPtr<IQvnPersist> persist;
        failure = made.QueryInterface(&persist);
        if (SUCCEEDED(failure)) failure = persist->ConsumeOwnNode(child);
      });
      return FAILED(walked) ? walked : failure;
    });
  }

 private:
  using Base = Collection<Interface, Internal>;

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
