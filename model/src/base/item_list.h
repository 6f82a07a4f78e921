// ItemList: the ordered items of a collection (one IDispatch reference each)
// and every operation the collection base offers on them. Collection
// (collection.h) forwards to it.
#pragma once

#include <cstdint>
#include <mutex>
#include <string_view>
#include <vector>

#include "com/com_ptr.h"
#include "com/dispatch.h"
#include "quendo/persist.h"

namespace quendo {

class ItemList {
 public:
  ItemList() = default;
  ItemList(const ItemList&) = delete;
  ItemList& operator=(const ItemList&) = delete;
  ~ItemList() { Clear(); }

  LONG Count() const noexcept;
  // Changes with every change of the items: the same revision, the same items.
  std::uint64_t Revision() const noexcept;
  // Item `index` (from 1); null outside 1 to Count.
  CComPtr<IDispatch> At(LONG index) const noexcept;
  // The items as they are now (throws std::bad_alloc).
  std::vector<CComPtr<IDispatch>> Snapshot() const;

  // Adds `item` (asked for IDispatch; that failure is returned) at the end.
  HRESULT Append(IUnknown* item) noexcept;
  // Inserts `item` so that it becomes item `index`; any index outside 1 to
  // Count appends. No renumbering.
  HRESULT Insert(LONG index, IDispatch* item) noexcept;
  // VYX_E_INDEX_OUT_OF_RANGE (no error information) outside 1 to Count.
  HRESULT RemoveAt(LONG index, bool renumber) noexcept;
  // Removes the first item of that name; S_OK when none has it; a failure
  // reading a name stops the walk and is returned.
  HRESULT RemoveNamed(BSTR name, bool renumber) noexcept;
  void Clear() noexcept;
  // Puts the items of `order` (those held here) first, in that order; the
  // others follow in the order they had. No renumbering.
  HRESULT Arrange(const std::vector<CComPtr<IDispatch>>& order) noexcept;
  // Puts each item's 1-based position into its _IIntBase::ID; empty slots
  // are skipped, the first failure ends the walk.
  HRESULT Renumber() const noexcept;

  // The typed Item: VYX_E_NULL_POINTER (no error information) for null;
  // outside 1 to Count VYX_E_INDEX_OUT_OF_RANGE with error information
  // (class VYXColl, interface IVyxColl); else the item's QueryInterface(iid).
  HRESULT Lookup(LONG index, REFIID iid, void** out) const noexcept;
  // The typed ItemByName: the first item whose name equals `name` without
  // regard to case, asked for iid; none, or any failure on the way:
  // VYX_E_NAME_NOT_FOUND without error information.
  HRESULT LookupByName(BSTR name, REFIID iid, void** out) const noexcept;
  // VYXColl::FetchItem: E_POINTER for null, E_FAIL when there is no item `index`.
  HRESULT Fetch(LONG index, IDispatch** out) const noexcept;
  // An enumerator over the current items that keeps `collection` alive.
  HRESULT NewEnum(IUnknown* collection, IUnknown** out) const noexcept;
  // The default writer: a node named `key` ("Collection" unless the
  // collection has a name of its own) holding the node of each item, in
  // order, up to the first item that is not persisted.
  HRESULT WriteNode(IUnknown* document, IQvnPersistNode** node,
                    std::u16string_view key = u"Collection") const noexcept;

 private:
  // Guards the vector only; never held while an item is called or released.
  mutable std::mutex mutex_;
  std::vector<CComPtr<IDispatch>> items_;
  std::uint64_t revision_ = 0;
};

}  // namespace quendo
