// VariantChangeType: the platform's coercion rules between the scalar types,
// text and interfaces. Every scalar travels as a Number between reading the
// source and storing the target, so each rule is written once.
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <utility>

#include "com/dispatch.h"
#include "number_text.h"
#include "variant_ref.h"
#include "vartype_table.h"

namespace {

using com::detail::NumberText;

struct Number {
  enum class Kind { Signed, Unsigned, Real, Bool, Error };
  Kind kind = Kind::Signed;
  std::int64_t i = 0;   // Signed, Bool (the VARIANT_BOOL as is), Error
  std::uint64_t u = 0;  // Unsigned
  double d = 0;         // Real
  bool single = false;  // a Real that was a VT_R4, printed as one

  static Number Signed(std::int64_t v) { return {.kind = Kind::Signed, .i = v}; }
  static Number Unsigned(std::uint64_t v) { return {.kind = Kind::Unsigned, .u = v}; }
  static Number Real(double v, bool single = false) { return {.kind = Kind::Real, .d = v, .single = single}; }
  static Number Bool(VARIANT_BOOL v) { return {.kind = Kind::Bool, .i = v}; }
  static Number Error(SCODE v) { return {.kind = Kind::Error, .i = v}; }
};

// ---- reading a scalar source ----
struct SourceRow {
  VARTYPE vt;
  Number (*read)(const VARIANT&);
};

constexpr std::array kSources{
    SourceRow{VT_EMPTY, [](const VARIANT&) { return Number::Signed(0); }},
    SourceRow{VT_I1, [](const VARIANT& v) { return Number::Signed(static_cast<signed char>(v.cVal)); }},
    SourceRow{VT_UI1, [](const VARIANT& v) { return Number::Unsigned(v.bVal); }},
    SourceRow{VT_I2, [](const VARIANT& v) { return Number::Signed(v.iVal); }},
    SourceRow{VT_UI2, [](const VARIANT& v) { return Number::Unsigned(v.uiVal); }},
    SourceRow{VT_I4, [](const VARIANT& v) { return Number::Signed(v.lVal); }},
    SourceRow{VT_UI4, [](const VARIANT& v) { return Number::Unsigned(v.ulVal); }},
    SourceRow{VT_INT, [](const VARIANT& v) { return Number::Signed(v.intVal); }},
    SourceRow{VT_UINT, [](const VARIANT& v) { return Number::Unsigned(v.uintVal); }},
    SourceRow{VT_I8, [](const VARIANT& v) { return Number::Signed(v.llVal); }},
    SourceRow{VT_UI8, [](const VARIANT& v) { return Number::Unsigned(v.ullVal); }},
    SourceRow{VT_R4, [](const VARIANT& v) { return Number::Real(v.fltVal, true); }},
    SourceRow{VT_R8, [](const VARIANT& v) { return Number::Real(v.dblVal); }},
    SourceRow{VT_BOOL, [](const VARIANT& v) { return Number::Bool(v.boolVal); }},
    SourceRow{VT_ERROR, [](const VARIANT& v) { return Number::Error(v.scode); }},
};

HRESULT ReadNumber(const VARIANT& value, Number* n) {
  for (const SourceRow& row : kSources) {
    if (row.vt == value.vt) {
      *n = row.read(value);
      return S_OK;
    }
  }
  return DISP_E_TYPEMISMATCH;  // interfaces without a value, VT_CY, VT_DATE
}

// Text: "True"/"False" in any case for a Boolean, otherwise a number in the
// C locale's form.
bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t k = 0; k < a.size(); ++k) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[k]) != lower(b[k])) return false;
  }
  return true;
}

HRESULT ReadText(BSTR text, VARTYPE target, Number* n) {
  std::string narrow;
  for (const char16_t c : com::BstrView(text)) {
    if (c > 0x7F) return DISP_E_TYPEMISMATCH;  // no number or Boolean name has other characters
    narrow.push_back(static_cast<char>(c));
  }
  if (target == VT_BOOL) {
    const std::string_view word = com::detail::TrimSpaces(narrow);
    if (EqualsIgnoreCase(word, "true")) {
      *n = Number::Bool(VARIANT_TRUE);
      return S_OK;
    }
    if (EqualsIgnoreCase(word, "false")) {
      *n = Number::Bool(VARIANT_FALSE);
      return S_OK;
    }
  }
  const std::optional<NumberText> number = com::detail::ScanNumber(narrow);
  if (!number) return DISP_E_TYPEMISMATCH;
  if (target == VT_R4) {
    // Read as a float directly: going through double could round twice.
    float value = 0;
    RETURN_IF_FAILED(com::detail::ParseReal(*number, &value));
    *n = Number::Real(value, true);
    return S_OK;
  }
  std::uint64_t magnitude = 0;
  if (target != VT_R8 && number->integral && com::detail::ParseMagnitude(*number, &magnitude)) {
    if (!number->negative) {
      *n = Number::Unsigned(magnitude);
      return S_OK;
    }
    if (magnitude <= std::uint64_t{1} << 63) {
      *n = Number::Signed(static_cast<std::int64_t>(0 - magnitude));
      return S_OK;
    }
  }
  double value = 0;
  RETURN_IF_FAILED(com::detail::ParseReal(*number, &value));
  *n = Number::Real(value);
  return S_OK;
}

// ---- storing a scalar target ----

// Halves go to the even neighbour, as the platform rounds reals to integers.
double RoundHalfEven(double value) {
  double whole = std::floor(value);
  const double fraction = value - whole;
  if (fraction > 0.5 || (fraction == 0.5 && std::fmod(whole, 2.0) != 0)) whole += 1;
  return whole;
}

template <class T>
HRESULT ToInteger(const Number& n, T* out) {
  switch (n.kind) {
    case Number::Kind::Bool:
      // VARIANT_TRUE is -1: all bits set in an unsigned target too.
      *out = static_cast<T>(n.i);
      return S_OK;
    case Number::Kind::Signed:
    case Number::Kind::Error:
      if (!std::in_range<T>(n.i)) return DISP_E_OVERFLOW;
      *out = static_cast<T>(n.i);
      return S_OK;
    case Number::Kind::Unsigned:
      if (!std::in_range<T>(n.u)) return DISP_E_OVERFLOW;
      *out = static_cast<T>(n.u);
      return S_OK;
    case Number::Kind::Real: {
      const double rounded = RoundHalfEven(n.d);
      const auto low = static_cast<double>(std::numeric_limits<T>::min());
      const double past_high = std::ldexp(1.0, std::numeric_limits<T>::digits);
      if (!(rounded >= low && rounded < past_high)) return DISP_E_OVERFLOW;  // NaN too
      *out = static_cast<T>(rounded);
      return S_OK;
    }
  }
  return DISP_E_TYPEMISMATCH;
}

template <class Range, auto Field>
HRESULT StoreInteger(const Number& n, VARIANT* out) {
  Range value{};
  RETURN_IF_FAILED(ToInteger(n, &value));
  out->*Field = static_cast<std::remove_reference_t<decltype(out->*Field)>>(value);
  return S_OK;
}

// An error code is a 32-bit integer; it has no real, Boolean or text form.
HRESULT StoreError(const Number& n, VARIANT* out) {
  if (n.kind == Number::Kind::Real || n.kind == Number::Kind::Bool) return DISP_E_TYPEMISMATCH;
  return StoreInteger<std::int32_t, &VARIANT::scode>(n, out);
}

template <class Real, auto Field>
HRESULT StoreReal(const Number& n, VARIANT* out) {
  switch (n.kind) {
    case Number::Kind::Signed:
    case Number::Kind::Bool:
      out->*Field = static_cast<Real>(n.i);
      return S_OK;
    case Number::Kind::Unsigned:
      out->*Field = static_cast<Real>(n.u);
      return S_OK;
    case Number::Kind::Real:
      if (std::isfinite(n.d) && std::fabs(n.d) > std::numeric_limits<Real>::max()) return DISP_E_OVERFLOW;
      out->*Field = static_cast<Real>(n.d);
      return S_OK;
    case Number::Kind::Error:
      break;
  }
  return DISP_E_TYPEMISMATCH;
}

HRESULT StoreBool(const Number& n, VARIANT* out) {
  bool value = false;
  switch (n.kind) {
    case Number::Kind::Signed:
    case Number::Kind::Bool:
      value = n.i != 0;
      break;
    case Number::Kind::Unsigned:
      value = n.u != 0;
      break;
    case Number::Kind::Real:
      value = n.d != 0;
      break;
    case Number::Kind::Error:
      return DISP_E_TYPEMISMATCH;
  }
  out->boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

struct TargetRow {
  VARTYPE vt;
  HRESULT (*store)(const Number&, VARIANT*);
};

constexpr std::array kTargets{
    TargetRow{VT_I1, StoreInteger<std::int8_t, &VARIANT::cVal>},
    TargetRow{VT_UI1, StoreInteger<std::uint8_t, &VARIANT::bVal>},
    TargetRow{VT_I2, StoreInteger<std::int16_t, &VARIANT::iVal>},
    TargetRow{VT_UI2, StoreInteger<std::uint16_t, &VARIANT::uiVal>},
    TargetRow{VT_I4, StoreInteger<std::int32_t, &VARIANT::lVal>},
    TargetRow{VT_UI4, StoreInteger<std::uint32_t, &VARIANT::ulVal>},
    TargetRow{VT_INT, StoreInteger<std::int32_t, &VARIANT::intVal>},
    TargetRow{VT_UINT, StoreInteger<std::uint32_t, &VARIANT::uintVal>},
    TargetRow{VT_I8, StoreInteger<std::int64_t, &VARIANT::llVal>},
    TargetRow{VT_UI8, StoreInteger<std::uint64_t, &VARIANT::ullVal>},
    TargetRow{VT_R4, StoreReal<float, &VARIANT::fltVal>},
    TargetRow{VT_R8, StoreReal<double, &VARIANT::dblVal>},
    TargetRow{VT_BOOL, StoreBool},
    TargetRow{VT_ERROR, StoreError},
};

HRESULT StoreNumber(const Number& n, VARTYPE vt, VARIANT* out) {
  for (const TargetRow& row : kTargets) {
    if (row.vt == vt) {
      RETURN_IF_FAILED(row.store(n, out));
      out->vt = vt;
      return S_OK;
    }
  }
  return DISP_E_TYPEMISMATCH;  // VT_CY, VT_DATE
}

HRESULT StoreAscii(std::string_view text, VARIANT* out) {
  const BSTR b = SysAllocStringLen(nullptr, static_cast<UINT>(text.size()));
  if (!b) return E_OUTOFMEMORY;
  for (std::size_t k = 0; k < text.size(); ++k) b[k] = static_cast<OLECHAR>(text[k]);
  out->vt = VT_BSTR;
  out->bstrVal = b;
  return S_OK;
}

template <class Integer>
std::string IntegerText(Integer value) {
  char text[24];
  const auto end = std::to_chars(text, text + sizeof text, value);
  return std::string(text, end.ptr);
}

HRESULT StoreText(const Number& n, USHORT flags, VARIANT* out) {
  switch (n.kind) {
    case Number::Kind::Signed:
      return StoreAscii(IntegerText(n.i), out);
    case Number::Kind::Unsigned:
      return StoreAscii(IntegerText(n.u), out);
    case Number::Kind::Real:
      return StoreAscii(n.single ? com::detail::FormatFloat(static_cast<float>(n.d)) : com::detail::FormatDouble(n.d),
                        out);
    case Number::Kind::Bool:
      if (flags & VARIANT_ALPHABOOL) return StoreAscii(n.i ? "True" : "False", out);
      return StoreAscii(n.i ? "-1" : "0", out);
    case Number::Kind::Error:
      break;
  }
  return DISP_E_TYPEMISMATCH;
}

// ---- interfaces ----
HRESULT StoreInterface(const VARIANT& value, VARTYPE vt, VARIANT* out) {
  IUnknown* source = nullptr;
  if (value.vt == VT_UNKNOWN) {
    source = value.punkVal;
  } else if (value.vt == VT_DISPATCH) {
    source = value.pdispVal;
  } else if (value.vt != VT_EMPTY) {
    return DISP_E_TYPEMISMATCH;
  }
  void* found = nullptr;
  if (source) RETURN_IF_FAILED(source->QueryInterface(vt == VT_DISPATCH ? IDispatch::iid : IUnknown::iid, &found));
  out->vt = vt;
  if (vt == VT_DISPATCH) {
    out->pdispVal = static_cast<IDispatch*>(found);
  } else {
    out->punkVal = static_cast<IUnknown*>(found);
  }
  return S_OK;
}

HRESULT Convert(const VARIANT& value, USHORT flags, VARTYPE vt, VARIANT* out);

// An object converts through its value property, as script clients expect.
HRESULT ConvertValueProperty(IDispatch* object, USHORT flags, VARTYPE vt, VARIANT* out) {
  if (!object) return DISP_E_TYPEMISMATCH;
  DISPPARAMS no_arguments{nullptr, nullptr, 0, 0};
  VARIANT property;
  VariantInit(&property);
  if (FAILED(object->Invoke(DISPID_VALUE, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &no_arguments,
                            &property, nullptr, nullptr))) {
    VariantClear(&property);
    return DISP_E_TYPEMISMATCH;
  }
  // One level only: a value property that is itself an object stops here.
  const HRESULT hr = Convert(property, flags | VARIANT_NOVALUEPROP, vt, out);
  VariantClear(&property);
  return hr;
}

// out is empty on entry and owns whatever it holds on success.
HRESULT Convert(const VARIANT& value, USHORT flags, VARTYPE vt, VARIANT* out) {
  const VARTYPE from = value.vt;
  if (from == vt) return VariantCopy(out, &value);
  if (vt == VT_EMPTY) return S_OK;
  if (vt == VT_NULL) {
    if (from != VT_EMPTY) return DISP_E_TYPEMISMATCH;
    out->vt = VT_NULL;
    return S_OK;
  }
  if (from == VT_NULL || ((from | vt) & (VT_ARRAY | VT_BYREF))) return DISP_E_TYPEMISMATCH;
  if (vt == VT_UNKNOWN || vt == VT_DISPATCH) return StoreInterface(value, vt, out);
  if (from == VT_DISPATCH && !(flags & VARIANT_NOVALUEPROP)) {
    return ConvertValueProperty(value.pdispVal, flags, vt, out);
  }
  if (vt == VT_BSTR && from == VT_EMPTY) return StoreAscii("", out);
  // An error code comes only from another integer, never from text or nothing.
  if (vt == VT_ERROR && (from == VT_BSTR || from == VT_EMPTY)) return DISP_E_TYPEMISMATCH;

  Number n;
  if (from == VT_BSTR) {
    RETURN_IF_FAILED(ReadText(value.bstrVal, vt, &n));
  } else {
    RETURN_IF_FAILED(ReadNumber(value, &n));
  }
  if (vt == VT_BSTR) return StoreText(n, flags, out);
  return StoreNumber(n, vt, out);
}

}  // namespace

HRESULT VariantChangeTypeEx(VARIANT* dest, const VARIANT* source, LCID, USHORT flags, VARTYPE vt) {
  if (!dest || !source) return E_INVALIDARG;
  if (!com::detail::IsValidVariantType(source->vt)) return DISP_E_BADVARTYPE;
  if (!com::detail::IsValidVariantType(vt) || (vt & VT_BYREF)) return DISP_E_BADVARTYPE;
  VARIANT value;
  RETURN_IF_FAILED(com::detail::ReadThroughReference(*source, &value));
  // The result is complete before dest is touched: dest may be source, or
  // what source refers to.
  VARIANT result;
  VariantInit(&result);
  HRESULT hr = Convert(value, flags, vt, &result);
  if (SUCCEEDED(hr)) hr = VariantClear(dest);
  if (FAILED(hr)) {
    VariantClear(&result);
    return hr;
  }
  *dest = result;
  return S_OK;
}

HRESULT VariantChangeType(VARIANT* dest, const VARIANT* source, USHORT flags, VARTYPE vt) {
  return VariantChangeTypeEx(dest, source, LOCALE_USER_DEFAULT, flags, vt);
}
