// CComVariant: a VARIANT that clears itself. It is a VARIANT, so &v passes
// where a VARIANT* is expected.
#pragma once

#include <string_view>
#include <utility>

#include "com/automation.h"
#include "com/ccombstr.h"
#include "com/dispatch.h"

namespace com {
// Same type and same value: texts by content (null equals empty), reals by
// value, interfaces, arrays and references by pointer.
bool VariantEqual(const VARIANT& a, const VARIANT& b);
}  // namespace com

class CComVariant : public VARIANT {
 public:
  CComVariant() { VariantInit(this); }
  CComVariant(const CComVariant& other) : CComVariant() { InitCopy(&other); }
  CComVariant(const VARIANT& other) : CComVariant() { InitCopy(&other); }
  CComVariant(CComVariant&& other) noexcept : VARIANT(static_cast<const VARIANT&>(other)) { VariantInit(&other); }
  ~CComVariant() { VariantClear(this); }

  CComVariant(bool value) : CComVariant() {
    vt = VT_BOOL;
    boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
  }
  CComVariant(char value) : CComVariant() { Set(VT_I1, &VARIANT::cVal, value); }
  CComVariant(BYTE value) : CComVariant() { Set(VT_UI1, &VARIANT::bVal, value); }
  CComVariant(SHORT value) : CComVariant() { Set(VT_I2, &VARIANT::iVal, value); }
  CComVariant(USHORT value) : CComVariant() { Set(VT_UI2, &VARIANT::uiVal, value); }
  // type: VT_I4, VT_INT or VT_ERROR.
  CComVariant(LONG value, VARTYPE type = VT_I4) : CComVariant() {
    Set(type == VT_INT || type == VT_ERROR ? type : VARTYPE{VT_I4}, &VARIANT::lVal, value);
  }
  // type: VT_UI4 or VT_UINT.
  CComVariant(ULONG value, VARTYPE type = VT_UI4) : CComVariant() {
    Set(type == VT_UINT ? type : VARTYPE{VT_UI4}, &VARIANT::ulVal, value);
  }
  CComVariant(LONGLONG value) : CComVariant() { Set(VT_I8, &VARIANT::llVal, value); }
  CComVariant(ULONGLONG value) : CComVariant() { Set(VT_UI8, &VARIANT::ullVal, value); }
  CComVariant(float value) : CComVariant() { Set(VT_R4, &VARIANT::fltVal, value); }
  CComVariant(double value) : CComVariant() { Set(VT_R8, &VARIANT::dblVal, value); }

  CComVariant(const OLECHAR* text) : CComVariant() { SetText(SysAllocString(text), text != nullptr); }
  CComVariant(std::u16string_view text) : CComVariant() {
    SetText(SysAllocStringLen(text.data(), static_cast<UINT>(text.size())), true);
  }
  CComVariant(const CComBSTR& text) : CComVariant() { SetText(text.Copy(), text.Get() != nullptr); }
  // UTF-8 text; a const char* overload keeps literals from turning into bool.
  CComVariant(const char* utf8) : CComVariant(std::string_view(utf8 ? utf8 : "")) {}
  CComVariant(std::string_view utf8) : CComVariant() { SetText(com::AllocBstr(utf8), true); }

  CComVariant(IUnknown* object) : CComVariant() {
    vt = VT_UNKNOWN;
    punkVal = object;
    if (object) object->AddRef();
  }
  CComVariant(IDispatch* object) : CComVariant() {
    vt = VT_DISPATCH;
    pdispVal = object;
    if (object) object->AddRef();
  }
  // Holds a copy of the array.
  CComVariant(SAFEARRAY* array) : CComVariant() {
    VARTYPE element = VT_EMPTY;
    SAFEARRAY* copy = nullptr;
    const HRESULT hr = FAILED(SafeArrayGetVartype(array, &element)) ? E_INVALIDARG : SafeArrayCopy(array, &copy);
    if (FAILED(hr)) {
      SetError(hr);
      return;
    }
    vt = static_cast<VARTYPE>(VT_ARRAY | element);
    parray = copy;
  }

  CComVariant& operator=(const CComVariant& other) {
    if (this != &other) Copy(&other);
    return *this;
  }
  CComVariant& operator=(const VARIANT& other) {
    if (this != &other) Copy(&other);
    return *this;
  }
  CComVariant& operator=(CComVariant&& other) noexcept {
    if (this != &other) {
      VariantClear(this);
      static_cast<VARIANT&>(*this) = other;
      VariantInit(&other);
    }
    return *this;
  }

  HRESULT Clear() { return VariantClear(this); }
  HRESULT Copy(const VARIANT* source) { return VariantCopy(this, source); }
  // Moves the value into dest (cleared first); this becomes VT_EMPTY.
  HRESULT Detach(VARIANT* dest) {
    if (!dest) return E_POINTER;
    RETURN_IF_FAILED(VariantClear(dest));
    *dest = *this;
    VariantInit(this);
    return S_OK;
  }
  // Takes the value out of source, which becomes VT_EMPTY.
  HRESULT Attach(VARIANT* source) {
    if (!source) return E_POINTER;
    RETURN_IF_FAILED(Clear());
    static_cast<VARIANT&>(*this) = *source;
    VariantInit(source);
    return S_OK;
  }
  // Converts source (by default this one) into this one, as VariantChangeType.
  HRESULT ChangeType(VARTYPE type, const VARIANT* source = nullptr, USHORT flags = 0) {
    return VariantChangeType(this, source ? source : this, flags, type);
  }

  friend bool operator==(const CComVariant& a, const CComVariant& b) { return com::VariantEqual(a, b); }

 private:
  template <class Field, class Value>
  void Set(VARTYPE type, Field VARIANT::*field, Value value) {
    vt = type;
    this->*field = value;
  }
  void SetText(BSTR text, bool wanted) {
    if (wanted && !text) return SetError(E_OUTOFMEMORY);
    vt = VT_BSTR;
    bstrVal = text;
  }
  // A failed construction holds the error, as the platform's holder does.
  void SetError(HRESULT hr) {
    vt = VT_ERROR;
    scode = hr;
  }
  void InitCopy(const VARIANT* source) {
    const HRESULT hr = VariantCopy(this, source);
    if (FAILED(hr)) SetError(hr);
  }
};
