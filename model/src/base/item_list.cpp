/*
 * Keeps a collection's items as an ordered list of counted references behind one mutex, with
 * positions counted from 1 for callers. Calls into items, such as reading names, setting IDs or
 * persisting, work on a snapshot or a single copied reference, so no item code runs under the
 * lock. Removed references are likewise released after it. Each change to the list raises the
 * revision. The list may change between a snapshot and its use, which the removing and lookup
 * methods allow for.
 */
#include "base/item_list.h"

#include <algorithm>
#include <new>
#include <string>
#include <utility>

#include "base/names.h"
#include "com/ccombstr.h"
#include "com/enum_variant.h"
#include "com/error_info.h"
#include "errors/report.h"
#include "persist/create_persist_node.h"
#include "quendo/base_interfaces.h"
#include "quendo/class_ids.h"
#include "quendo/errors.h"

namespace quendo {

namespace {

// An item's name through IVyxBase, or IVyxBaseReadOnly for items that offer
// only that (ranges, installed devices).
HRESULT ReadName(IDispatch* item, BSTR* name) noexcept {
  if (!item) return VYX_E_NULL_POINTER;
  CComPtr<IVyxBase> base;
  if (SUCCEEDED(item->QueryInterface(IVyxBase::iid, reinterpret_cast<void**>(&base)))) return base->get_Name(name);
  CComPtr<IVyxBaseReadOnly> readOnly;
  RETURN_IF_FAILED(item->QueryInterface(IVyxBaseReadOnly::iid, reinterpret_cast<void**>(&readOnly)));
  return readOnly->get_Name(name);
}

// For refusals without a text of their own, reported as class VYXColl.
HRESULT ReportLookup(HRESULT code) noexcept { return ReportModelError(code, CLSID_VYXColl, IVyxColl::iid); }

// A refusal that has no text: the collection interfaces vouch for their
// errors, so no earlier call's error object may stay behind to be taken as
// this one's.
HRESULT RefuseWithoutText(HRESULT code) noexcept {
  SetErrorInfo(0, nullptr);
  return code;
}

}  // namespace

LONG ItemList::Count() const noexcept {
  const std::lock_guard lock(mutex_);
  return static_cast<LONG>(items_.size());
}

CComPtr<IDispatch> ItemList::At(LONG index) const noexcept {
  const std::lock_guard lock(mutex_);
  // The lower bound is tested first, so the cast to an unsigned type never sees a negative index.
  if (index < 1 || static_cast<std::size_t>(index) > items_.size()) return nullptr;
  return items_[static_cast<std::size_t>(index) - 1];
}

std::uint64_t ItemList::Revision() const noexcept {
  const std::lock_guard lock(mutex_);
  return revision_;
}

// The copy holds a reference to each item, so the items outlive their removal from the list while
// a caller walks it. Copying can throw std::bad_alloc, which callers have to catch.
std::vector<CComPtr<IDispatch>> ItemList::Snapshot() const {
  const std::lock_guard lock(mutex_);
  return items_;
}

HRESULT ItemList::Append(IUnknown* item) noexcept {
  if (!item) return E_POINTER;
  CComPtr<IDispatch> dispatch;
  // Done before the lock is taken, since QueryInterface runs the item's own code.
  RETURN_IF_FAILED(item->QueryInterface(IDispatch::iid, reinterpret_cast<void**>(&dispatch)));
  try {
    const std::lock_guard lock(mutex_);
    items_.push_back(std::move(dispatch));
    ++revision_;
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

HRESULT ItemList::Insert(LONG index, IDispatch* item) noexcept {
  if (!item) return E_POINTER;
  try {
    const std::lock_guard lock(mutex_);
    // With items A, B, C, index 2 gives A, X, B, C; index 0 or 4 gives A, B, C, X.
    const bool inside = index >= 1 && static_cast<std::size_t>(index) <= items_.size();
    items_.insert(inside ? items_.begin() + (index - 1) : items_.end(), CComPtr<IDispatch>(item));
    ++revision_;
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

HRESULT ItemList::RemoveAt(LONG index, bool renumber) noexcept {
  CComPtr<IDispatch> removed;  // released after the lock
  {
    const std::lock_guard lock(mutex_);
    if (index < 1 || static_cast<std::size_t>(index) > items_.size()) return RefuseWithoutText(VYX_E_INDEX_OUT_OF_RANGE);
    const auto at = items_.begin() + (index - 1);
    removed = std::move(*at);
    items_.erase(at);
    ++revision_;
  }
  // Dropped explicitly before renumbering, so any clean-up the item does is over before the others
  // get new IDs.
  removed.Release();
  // A failure here is returned although the item is already gone from the list.
  return renumber ? Renumber() : S_OK;
}

// Removes the first item with that name; when none has it, the answer is still S_OK. An item whose
// name cannot be read ends the search with that item's failure code.
HRESULT ItemList::RemoveNamed(BSTR name, bool renumber) noexcept {
  try {
    const std::vector<CComPtr<IDispatch>> items = Snapshot();
    for (std::size_t i = 0; i < items.size(); ++i) {
      CComBSTR itemName;
      RETURN_IF_FAILED(ReadName(items[i], &itemName));
      if (!NamesEqual(itemName.View(), com::BstrView(name))) continue;
      CComPtr<IDispatch> removed;
      {
        const std::lock_guard lock(mutex_);
        // The list may have changed since the snapshot: remove that very item.
        auto at = i < items_.size() && items_[i] == items[i] ? items_.begin() + static_cast<std::ptrdiff_t>(i)
                                                              : std::find(items_.begin(), items_.end(), items[i]);
        // Another thread has already removed it, so there is nothing to take out or renumber here.
        if (at == items_.end()) return S_OK;
        removed = std::move(*at);
        items_.erase(at);
        ++revision_;
      }
      removed.Release();
      return renumber ? Renumber() : S_OK;
    }
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

void ItemList::Clear() noexcept {
  std::vector<CComPtr<IDispatch>> removed;
  {
    const std::lock_guard lock(mutex_);
    removed.swap(items_);
    ++revision_;
  }
  // Released in order, outside the lock: an item's clean-up may call back.
}

// Wanted items that are in the list come first, once each, and the rest follow in their old order.
// With A, B, C, D and the order C, X, C, A the result is C, A, B, D.
HRESULT ItemList::Arrange(const std::vector<CComPtr<IDispatch>>& order) noexcept {
  std::vector<CComPtr<IDispatch>> previous;  // released after the lock
  try {
    const std::lock_guard lock(mutex_);
    std::vector<CComPtr<IDispatch>> arranged;
    // All the memory is obtained here, before items_ is touched, so running out of it leaves the
    // list as it was.
    arranged.reserve(items_.size());
    const auto placed = [&](const CComPtr<IDispatch>& item) {
      return std::find(arranged.begin(), arranged.end(), item) != arranged.end();
    };
    for (const CComPtr<IDispatch>& wanted : order) {
      if (wanted && !placed(wanted) && std::find(items_.begin(), items_.end(), wanted) != items_.end())
        arranged.push_back(wanted);
    }
    for (const CComPtr<IDispatch>& rest : items_) {
      // Empty entries are kept without the duplicate test, because one null equals another.
      if (!rest || !placed(rest)) arranged.push_back(rest);
    }
    // `arranged` is destroyed while the lock is still held, so the old references move to
    // `previous` first and the second swap leaves `arranged` empty.
    previous.swap(items_);
    items_.swap(arranged);
    ++revision_;
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

// Gives each item its position as ID. An item without _IIntBase, or one that refuses its ID, stops
// the run, and the items before it keep their new numbers.
HRESULT ItemList::Renumber() const noexcept {
  try {
    const std::vector<CComPtr<IDispatch>> items = Snapshot();
    for (std::size_t i = 0; i < items.size(); ++i) {
      // An empty entry still uses up its number: with the second of three empty, the third gets ID
      // 3.
      if (!items[i]) continue;
      CComPtr<_IIntBase> base;
      RETURN_IF_FAILED(items[i]->QueryInterface(_IIntBase::iid, reinterpret_cast<void**>(&base)));
      RETURN_IF_FAILED(base->put_ID(static_cast<LONG>(i + 1)));
    }
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

HRESULT ItemList::Lookup(LONG index, REFIID iid, void** out) const noexcept {
  if (!out) return VYX_E_NULL_POINTER;
  *out = nullptr;
  if (index < 1) return ReportLookup(VYX_E_INDEX_OUT_OF_RANGE);
  // Count and At lock separately, so an index that passes this test can still find no item below.
  const LONG count = Count();
  if (index > count) {
    try {
      const std::string text = "Collection index cannot be larger than current size of " +
                               std::to_string(static_cast<DWORD>(count)) + ".";
      return ReportModelError(VYX_E_INDEX_OUT_OF_RANGE, CLSID_VYXColl, IVyxColl::iid, text);
    } catch (const std::bad_alloc&) {
      return ReportLookup(VYX_E_OUT_OF_MEMORY);
    }
  }
  const CComPtr<IDispatch> item = At(index);
  if (!item) return ReportLookup(VYX_E_INDEX_OUT_OF_RANGE);  // removed meanwhile
  return item->QueryInterface(iid, out);
}

HRESULT ItemList::LookupByName(BSTR name, REFIID iid, void** out) const noexcept {
  if (!out) return RefuseWithoutText(VYX_E_NULL_POINTER);
  *out = nullptr;
  try {
    for (const CComPtr<IDispatch>& item : Snapshot()) {
      CComBSTR itemName;
      // One unreadable or empty item ends the search, even if a later item has the name.
      if (FAILED(ReadName(item, &itemName))) return RefuseWithoutText(VYX_E_NAME_NOT_FOUND);
      if (NamesEqual(itemName.View(), com::BstrView(name))) {
        return item->QueryInterface(iid, out);
      }
    }
  } catch (const std::bad_alloc&) {
  }
  // Also the answer when the snapshot or a comparison runs out of memory.
  return RefuseWithoutText(VYX_E_NAME_NOT_FOUND);
}

HRESULT ItemList::Fetch(LONG index, IDispatch** out) const noexcept {
  if (!out) return E_POINTER;
  *out = At(index).Detach();
  // Detach has handed At's reference to the caller. Unlike Lookup, a miss is a plain E_FAIL
  // without error information.
  return *out ? S_OK : E_FAIL;
}

HRESULT ItemList::NewEnum(IUnknown* collection, IUnknown** out) const noexcept {
  if (!out) return E_POINTER;
  *out = nullptr;
  try {
    CComPtr<IEnumVARIANT> enumerator;
    // The enumerator is given a snapshot, so later additions and removals do not disturb a running
    // enumeration.
    RETURN_IF_FAILED(com::EnumVariant::Create(collection, Snapshot(), &enumerator));
    *out = enumerator.Detach();
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

HRESULT ItemList::WriteNode(IUnknown* document, IQvnPersistNode** node, std::u16string_view key) const noexcept {
  if (!node) return VYX_E_NULL_POINTER;
  *node = nullptr;
  try {
    CComPtr<IQvnPersistNode> made;
    RETURN_IF_FAILED(CreatePersistNode(&made));
    CComBSTR name(key);
    // A null string here means its allocation failed.
    if (!name.Get()) return E_OUTOFMEMORY;
    RETURN_IF_FAILED(made->Initialize(document, name));
    for (const CComPtr<IDispatch>& item : Snapshot()) {
      CComPtr<IQvnPersist> persisted;
      // The first item that is empty or cannot persist itself ends the loop; the children appended
      // so far are still delivered with S_OK.
      if (!item || FAILED(item->QueryInterface(IQvnPersist::iid, reinterpret_cast<void**>(&persisted)))) break;
      CComPtr<IQvnPersistNode> child;
      RETURN_IF_FAILED(persisted->CreateOwnNode(document, &child));
      RETURN_IF_FAILED(made->AppendNode(child));
    }
    *node = made.Detach();
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

}  // namespace quendo
