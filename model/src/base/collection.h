// Collection: the collection base (VYXColl) of the model. A collection class
// names its collection interfaces; each typed one (IVyxTypedColl<Item>) gets
// its get_Item and get_ItemByName from here, so a typed collection without
// behaviour of its own is no class at all:
//
//   struct IStarts : IVyxTypedColl<IStart> { static constexpr IID iid = ...; };
//   using Starts = quendo::SimpleCollection<IStarts>;
//   CreateChild<Starts>(GetUnknown(), &starts, ctStarts, u"Start Condition Collection");
//
// A collection with more (its own Init, an Add) derives from Collection<...>.
// Collections also implement IQvnPersist (default writer: a "Collection" node
// of the items' nodes; reader: nothing) and report lookups as class VYXColl.
#pragma once

#include <atomic>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/deliver.h"
#include "base/item_list.h"
#include "base/vyx_base.h"
#include "quendo/class_ids.h"

namespace quendo {

namespace detail {

template <class I>
concept TypedCollectionInterface = requires { typename I::ItemType; };

// Implements the typed pair of I on the collection's shared lookups.
template <class I>
struct TypedPair : I {
  using Item = typename I::ItemType;
  HRESULT get_Item(LONG index, Item** item) override {
    return LookupItem(index, Item::iid, reinterpret_cast<void**>(item));
  }
  HRESULT get_ItemByName(BSTR name, Item** item) override {
    return LookupItemByName(name, Item::iid, reinterpret_cast<void**>(item));
  }
  virtual HRESULT LookupItem(LONG index, REFIID iid, void** item) = 0;
  virtual HRESULT LookupItemByName(BSTR name, REFIID iid, void** item) = 0;

 protected:
  ~TypedPair() = default;
};

template <class I>
struct WithTypedPair {
  using type = I;
};
template <TypedCollectionInterface I>
struct WithTypedPair<I> {
  using type = TypedPair<I>;
};

}  // namespace detail

template <class... Interfaces>
class Collection : public VyxBase<typename detail::WithTypedPair<Interfaces>::type..., IQvnPersist> {
 public:
  Collection() { this->SetObjectType(otCollection); }

  // IVyxColl
  HRESULT get_CollectionType(CollectionType* type) {
    return Deliver(type, GetCollectionType());
  }
  HRESULT get__NewEnum(IUnknown** enumerator) { return items_.NewEnum(this->GetUnknown(), enumerator); }
  HRESULT get_Count(LONG* count) {
    if (!count) return E_POINTER;
    *count = items_.Count();
    return S_OK;
  }
  HRESULT FetchItem(LONG index, IDispatch** item) { return items_.Fetch(index, item); }

  // IVyxCollFull (editable collections); the scan list keeps its items' IDs
  HRESULT RemoveAll() {
    ClearItems();
    return S_OK;
  }
  HRESULT RemoveByIndex(LONG index) { return items_.RemoveAt(index, RenumbersOnRemoval()); }
  HRESULT RemoveByName(BSTR name) { return items_.RemoveNamed(name, RenumbersOnRemoval()); }

  // IQvnPersist
  HRESULT CreateOwnNode(IUnknown* document, IQvnPersistNode** node) override {
    return items_.WriteNode(document, node);
  }
  HRESULT ConsumeOwnNode(IUnknown*) override { return S_OK; }

  // The typed Item and ItemByName of every typed interface.
  HRESULT LookupItem(LONG index, REFIID iid, void** item) { return items_.Lookup(index, iid, item); }
  HRESULT LookupItemByName(BSTR name, REFIID iid, void** item) { return items_.LookupByName(name, iid, item); }

  const CLSID& ClassId() const noexcept override { return CLSID_VYXColl; }

  // ---- for the model's own code ----

  // As RemoveByName and RemoveByIndex, but they always renumber.
  virtual HRESULT RemoveNamed(BSTR name) { return items_.RemoveNamed(name, true); }
  virtual HRESULT RemoveAt(LONG index) { return items_.RemoveAt(index, true); }
  // Item `index` becomes `item` and later ones move up; outside 1 to Count
  // the item is appended. No renumbering.
  virtual HRESULT InsertAt(LONG index, IDispatch* item) { return items_.Insert(index, item); }
  // Appends without renumbering or setting the item's ID.
  HRESULT AppendItem(IUnknown* item) { return items_.Append(item); }
  void ClearItems() noexcept { items_.Clear(); }
  // The items of `order` first, in that order (see ItemList::Arrange).
  HRESULT ArrangeItems(const std::vector<CComPtr<IDispatch>>& order) { return items_.Arrange(order); }
  HRESULT RenumberItems() const { return items_.Renumber(); }
  LONG Count() const noexcept { return items_.Count(); }
  std::uint64_t ItemsRevision() const noexcept { return items_.Revision(); }
  // Item `index` (from 1), null when there is none.
  CComPtr<IDispatch> ItemAt(LONG index) const noexcept { return items_.At(index); }
  template <class I>
  CComPtr<I> ItemAs(LONG index) const noexcept {
    return ItemAt(index).template As<I>();
  }
  // The items as they are now (throws std::bad_alloc).
  std::vector<CComPtr<IDispatch>> Items() const { return items_.Snapshot(); }

  CollectionType GetCollectionType() const noexcept { return type_.load(std::memory_order_relaxed); }
  void SetCollectionType(CollectionType type) noexcept { type_.store(type, std::memory_order_relaxed); }

 protected:
  void FinalRelease() noexcept override { ClearItems(); }
  // The default writer under a name of the collection's own.
  HRESULT WriteNamedNode(IUnknown* document, std::u16string_view key, IQvnPersistNode** node) const noexcept {
    return items_.WriteNode(document, node, key);
  }

 private:
  bool RenumbersOnRemoval() const noexcept { return GetCollectionType() != ctScanList; }

  ItemList items_;
  std::atomic<CollectionType> type_{ctAcquisitions};
};

// A collection whose Init only gives it its kind and its name.
template <class... Interfaces>
class SimpleCollection : public Collection<Interfaces...> {
 public:
  SimpleCollection(CollectionType type, std::u16string_view name) : kind_(type), initialName_(name) {}

  HRESULT Init() override {
    this->SetCollectionType(kind_);
    return this->SetName(initialName_);
  }

 private:
  CollectionType kind_;
  std::u16string initialName_;
};

}  // namespace quendo
