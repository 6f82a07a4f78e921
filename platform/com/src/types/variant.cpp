// VARIANT life cycle: init, clear, copy.
#include <cstring>

#include "com/dispatch.h"
#include "variant_ref.h"
#include "vartype_table.h"

namespace com::detail {

HRESULT ReadThroughReference(const VARIANT& source, VARIANT* value) {
  if (!(source.vt & VT_BYREF)) {
    *value = source;
    return S_OK;
  }
  if (!source.byref) return E_POINTER;
  const auto base = static_cast<VARTYPE>(source.vt & ~VT_BYREF);
  if (base == VT_VARIANT) {
    *value = *source.pvarVal;
    if (value->vt & VT_BYREF) return E_INVALIDARG;
    return IsValidVariantType(value->vt) ? S_OK : DISP_E_BADVARTYPE;
  }
  VariantInit(value);
  value->vt = base;
  const std::size_t size = (base & VT_ARRAY) ? sizeof(SAFEARRAY*) : ElementSize(base);
  std::memcpy(&value->llVal, source.byref, size);
  return S_OK;
}

}  // namespace com::detail

void VariantInit(VARIANT* v) {
  if (!v) return;
  v->vt = VT_EMPTY;
  v->wReserved1 = v->wReserved2 = v->wReserved3 = 0;
  v->llVal = 0;
}

HRESULT VariantClear(VARIANT* v) {
  if (!v) return E_INVALIDARG;
  if (!com::detail::IsValidVariantType(v->vt)) return DISP_E_BADVARTYPE;
  // The variant is emptied before its contents are released: a final
  // Release may run code that looks at it again.
  const VARIANT old = *v;
  if ((old.vt & (VT_ARRAY | VT_BYREF)) == VT_ARRAY) {
    const HRESULT hr = SafeArrayDestroy(old.parray);
    if (FAILED(hr)) return hr;  // a locked array stays where it is
  }
  VariantInit(v);
  switch (old.vt) {
    case VT_BSTR:
      SysFreeString(old.bstrVal);
      break;
    case VT_UNKNOWN:
      if (old.punkVal) old.punkVal->Release();
      break;
    case VT_DISPATCH:
      if (old.pdispVal) old.pdispVal->Release();
      break;
    default:
      break;  // values and references own nothing
  }
  return S_OK;
}

HRESULT VariantCopy(VARIANT* dest, const VARIANT* source) {
  if (!dest || !source) return E_INVALIDARG;
  if (!com::detail::IsValidVariantType(source->vt)) return DISP_E_BADVARTYPE;
  if (dest == source) return S_OK;
  // The copy is made before dest is cleared, so a failure leaves dest as it was.
  VARIANT copy = *source;
  if ((source->vt & (VT_ARRAY | VT_BYREF)) == VT_ARRAY) {
    RETURN_IF_FAILED(SafeArrayCopy(source->parray, &copy.parray));
  } else if (source->vt == VT_BSTR && source->bstrVal) {
    copy.bstrVal = SysAllocStringByteLen(reinterpret_cast<const char*>(source->bstrVal),
                                         SysStringByteLen(source->bstrVal));
    if (!copy.bstrVal) return E_OUTOFMEMORY;
  } else if (source->vt == VT_UNKNOWN && source->punkVal) {
    source->punkVal->AddRef();
  } else if (source->vt == VT_DISPATCH && source->pdispVal) {
    source->pdispVal->AddRef();
  }
  const HRESULT hr = VariantClear(dest);
  if (FAILED(hr)) {
    VariantClear(&copy);
    return hr;
  }
  *dest = copy;
  return S_OK;
}

HRESULT VariantCopyInd(VARIANT* dest, const VARIANT* source) {
  if (!dest || !source) return E_INVALIDARG;
  if (!com::detail::IsValidVariantType(source->vt)) return DISP_E_BADVARTYPE;
  if (!(source->vt & VT_BYREF)) return VariantCopy(dest, source);
  VARIANT value;
  RETURN_IF_FAILED(com::detail::ReadThroughReference(*source, &value));
  VARIANT copy;
  VariantInit(&copy);
  RETURN_IF_FAILED(VariantCopy(&copy, &value));
  // dest may be source itself: clearing a reference frees nothing.
  const HRESULT hr = VariantClear(dest);
  if (FAILED(hr)) {
    VariantClear(&copy);
    return hr;
  }
  *dest = copy;
  return S_OK;
}
