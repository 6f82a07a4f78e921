// IEnumVARIANT, the enumerator behind a collection's _NewEnum, and the one
// implementation of it.
#pragma once

#include <iterator>
#include <new>
#include <span>
#include <vector>

#include "com/com_ptr.h"
#include "com/dispatch.h"

struct IEnumVARIANT : IUnknown {
  static constexpr IID iid = com::Guid("00020404-0000-0000-C000-000000000046");
  using Base = IUnknown;

  // Copies up to `count` items into `items` (which the caller then clears);
  // S_FALSE when fewer were left. `fetched` may be null only for one item.
  virtual HRESULT Next(ULONG count, VARIANT* items, ULONG* fetched) = 0;
  // S_FALSE when fewer than `count` items were left.
  virtual HRESULT Skip(ULONG count) = 0;
  virtual HRESULT Reset() = 0;
  // A new enumerator at the same position, walking the same items.
  virtual HRESULT Clone(IEnumVARIANT** copy) = 0;

 protected:
  ~IEnumVARIANT() = default;
};

namespace com {

// Enumerators over a snapshot of a collection's items, starting at the first
// item. Each holds a reference to `collection` for as long as it lives.
struct EnumVariant {
  // The items are handed out as VT_DISPATCH, each with a reference added.
  static HRESULT Create(IUnknown* collection, std::vector<CComPtr<IDispatch>> items, IEnumVARIANT** out) noexcept;
  // The items are handed out as copies (VariantCopy).
  static HRESULT Create(IUnknown* collection, std::span<const VARIANT> items, IEnumVARIANT** out) noexcept;

  // A collection's vector of interface pointers (CComPtr<IVyxDevice>, ...).
  template <class Range>
    requires requires(const Range& r) { static_cast<IDispatch*>(*std::begin(r)); }
  static HRESULT Create(IUnknown* collection, const Range& items, IEnumVARIANT** out) noexcept {
    try {
      std::vector<CComPtr<IDispatch>> snapshot;
      for (const auto& item : items) snapshot.emplace_back(static_cast<IDispatch*>(item));
      return Create(collection, std::move(snapshot), out);
    } catch (const std::bad_alloc&) {
      if (out) *out = nullptr;
      return E_OUTOFMEMORY;
    }
  }
};

}  // namespace com
