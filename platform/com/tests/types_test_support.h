// Small objects and helpers shared by the types tests.
#pragma once

#include <string>

#include "com/ccomvariant.h"
#include "com/com_ptr.h"
#include "com/dispatch.h"

namespace types_test {

// An object whose value property (DISPID_VALUE) answers a fixed VARIANT.
class ValueObject : public com::Object<IDispatch> {
 public:
  explicit ValueObject(CComVariant value = {}) : value_(std::move(value)) {}

  HRESULT GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS*, VARIANT* result, EXCEPINFO*, UINT*) override {
    if (id != DISPID_VALUE || !(flags & DISPATCH_PROPERTYGET)) return DISP_E_MEMBERNOTFOUND;
    return VariantCopy(result, &value_);
  }

 private:
  CComVariant value_;
};

// An object with no interface but IUnknown.
struct IPlain : IUnknown {
  static constexpr IID iid = com::Guid("5A0E3C61-2B1F-4C7E-9D3A-7F1B2C3D4E5F");
  using Base = IUnknown;
};
class PlainObject : public com::Object<IPlain> {};

// A readable form of a VARIANT for failure messages.
inline std::string Describe(const VARIANT& v) {
  std::string text = "vt=" + std::to_string(v.vt);
  CComVariant shown;
  if (!(v.vt & (VT_ARRAY | VT_BYREF)) && SUCCEEDED(VariantChangeType(&shown, &v, VARIANT_ALPHABOOL, VT_BSTR))) {
    text += " \"" + com::BstrToUtf8(shown.bstrVal) + "\"";
  }
  return text;
}

}  // namespace types_test
