// EnumVariant: SnapshotEnumerator over a collection's items.
#include "com/enum_variant.h"

#include <memory>
#include <utility>

#include "com/snapshot_enumerator.h"

namespace com {

namespace {

// A VARIANT the snapshot owns.
struct HeldVariant {
  VARIANT value;
  HeldVariant() noexcept { VariantInit(&value); }
  HeldVariant(HeldVariant&& other) noexcept : value(other.value) { VariantInit(&other.value); }
  HeldVariant(const HeldVariant&) = delete;
  HeldVariant& operator=(const HeldVariant&) = delete;
  ~HeldVariant() { VariantClear(&value); }
};

struct DispatchItems {
  using Item = VARIANT;
  using Stored = CComPtr<IDispatch>;
  static HRESULT CopyOut(const Stored& item, VARIANT* out) noexcept {
    VariantInit(out);
    out->vt = VT_DISPATCH;
    out->pdispVal = item.Get();
    if (out->pdispVal) out->pdispVal->AddRef();
    return S_OK;
  }
  static void Clear(VARIANT* out) noexcept { VariantClear(out); }
};

struct VariantItems {
  using Item = VARIANT;
  using Stored = HeldVariant;
  static HRESULT CopyOut(const Stored& item, VARIANT* out) noexcept {
    VariantInit(out);
    return VariantCopy(out, &item.value);
  }
  static void Clear(VARIANT* out) noexcept { VariantClear(out); }
};

template <class Policy>
using Enumerator = SnapshotEnumerator<IEnumVARIANT, Policy>;

}  // namespace

HRESULT EnumVariant::Create(IUnknown* collection, std::vector<CComPtr<IDispatch>> items, IEnumVARIANT** out) noexcept {
  if (!out) return E_POINTER;
  *out = nullptr;
  try {
    auto snapshot = std::make_shared<const Enumerator<DispatchItems>::Snapshot>(std::move(items));
    return Enumerator<DispatchItems>::Create(CComPtr<IUnknown>(collection), std::move(snapshot), out);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

HRESULT EnumVariant::Create(IUnknown* collection, std::span<const VARIANT> items, IEnumVARIANT** out) noexcept {
  if (!out) return E_POINTER;
  *out = nullptr;
  try {
    Enumerator<VariantItems>::Snapshot copies(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
      RETURN_IF_FAILED(VariantCopy(&copies[i].value, &items[i]));
    }
    auto snapshot = std::make_shared<const Enumerator<VariantItems>::Snapshot>(std::move(copies));
    return Enumerator<VariantItems>::Create(CComPtr<IUnknown>(collection), std::move(snapshot), out);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

}  // namespace com
