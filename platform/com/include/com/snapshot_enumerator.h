// SnapshotEnumerator: the one implementation of the IEnumXxx interfaces
// (Next, Skip, Reset, Clone). It walks a snapshot taken when it was made, so
// later changes of the source don't disturb a walk, and holds a reference to
// the object it enumerates. Clones share the snapshot and start where the
// original stands.
//
// A Policy says what the snapshot keeps and how Next hands an item out:
//   using Item = ...;    // the element type of Next (VARIANT, CONNECTDATA, ...)
//   using Stored = ...;  // what the snapshot keeps per item
//   static HRESULT CopyOut(const Stored&, Item* out) noexcept;  // out gets its own references
//   static void Clear(Item* out) noexcept;                        // undoes CopyOut
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "com/com_ptr.h"

namespace com {

template <class Interface, class Policy>
class SnapshotEnumerator final : public Object<Interface> {
 public:
  using Item = typename Policy::Item;
  using Snapshot = std::vector<typename Policy::Stored>;

  SnapshotEnumerator(CComPtr<IUnknown> owner, std::shared_ptr<const Snapshot> items, std::size_t position = 0)
      : owner_(std::move(owner)), items_(std::move(items)), position_(position) {}

  // Answers a new enumerator at the first item.
  static HRESULT Create(CComPtr<IUnknown> owner, std::shared_ptr<const Snapshot> items, Interface** out) noexcept {
    if (!out) return E_POINTER;
    *out = nullptr;
    try {
      *out = Make<SnapshotEnumerator>(std::move(owner), std::move(items)).Detach();
      return S_OK;
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
  }

  // Copies up to `count` items; S_FALSE when fewer were left. `fetched` may be
  // null only when one item is asked for.
  HRESULT Next(ULONG count, Item* items, ULONG* fetched) override {
    if (fetched) *fetched = 0;
    if (!items || (!fetched && count != 1)) return E_POINTER;
    std::lock_guard lock(mutex_);
    ULONG done = 0;
    for (; done < count && position_ + done < items_->size(); ++done) {
      const HRESULT hr = Policy::CopyOut((*items_)[position_ + done], &items[done]);
      if (FAILED(hr)) {
        while (done > 0) Policy::Clear(&items[--done]);
        return hr;
      }
    }
    position_ += done;
    if (fetched) *fetched = done;
    return done == count ? S_OK : S_FALSE;
  }

  // S_FALSE when fewer than `count` items were left; the walk then stands at the end.
  HRESULT Skip(ULONG count) override {
    std::lock_guard lock(mutex_);
    const std::size_t left = items_->size() - position_;
    if (count > left) {
      position_ = items_->size();
      return S_FALSE;
    }
    position_ += count;
    return S_OK;
  }

  HRESULT Reset() override {
    std::lock_guard lock(mutex_);
    position_ = 0;
    return S_OK;
  }

  HRESULT Clone(Interface** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    try {
      std::lock_guard lock(mutex_);
      *out = Make<SnapshotEnumerator>(owner_, items_, position_).Detach();
      return S_OK;
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
  }

 private:
  const CComPtr<IUnknown> owner_;
  const std::shared_ptr<const Snapshot> items_;
  std::mutex mutex_;
  std::size_t position_;
};

}  // namespace com
