#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "testing/comma_locale.h"
#include "types_test_support.h"

namespace {

using types_test::Describe;

struct Case {
  const char* name;
  CComVariant from;
  VARTYPE to;
  HRESULT hr;
  CComVariant expected = {};
  USHORT flags = 0;
};

void Check(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CComVariant out;
    const HRESULT hr = VariantChangeType(&out, &c.from, c.flags, c.to);
    EXPECT_EQ(hr, c.hr) << std::hex << hr;
    if (SUCCEEDED(c.hr)) {
      EXPECT_TRUE(out == c.expected) << Describe(out) << " instead of " << Describe(c.expected);
    } else {
      EXPECT_EQ(out.vt, VT_EMPTY) << "a failed conversion leaves dest alone";
    }
  }
}

CComVariant Empty() { return CComVariant(); }
CComVariant Null() {
  CComVariant v;
  v.vt = VT_NULL;
  return v;
}

TEST(TypesVariantChange, IntegersCheckTheirRange) {
  Check({
      {"I4 to I2 fits", CComVariant(-32768), VT_I2, S_OK, CComVariant(SHORT{-32768})},
      {"I4 to I2 too big", CComVariant(70000), VT_I2, DISP_E_OVERFLOW},
      {"I4 to UI1 negative", CComVariant(-1), VT_UI1, DISP_E_OVERFLOW},
      {"I4 to UI1 top", CComVariant(255), VT_UI1, S_OK, CComVariant(BYTE{255})},
      {"UI4 to I4 too big", CComVariant(0xFFFFFFFFu), VT_I4, DISP_E_OVERFLOW},
      {"I8 to I4 too small", CComVariant(std::numeric_limits<LONGLONG>::min()), VT_I4, DISP_E_OVERFLOW},
      {"UI8 to I8 too big", CComVariant(std::numeric_limits<ULONGLONG>::max()), VT_I8, DISP_E_OVERFLOW},
      {"UI8 to R8", CComVariant(std::numeric_limits<ULONGLONG>::max()), VT_R8, S_OK, CComVariant(18446744073709551616.0)},
      {"I4 to ERROR", CComVariant(5), VT_ERROR, S_OK, CComVariant(LONG{5}, VT_ERROR)},
      {"ERROR to I4", CComVariant(E_FAIL, VT_ERROR), VT_I4, S_OK, CComVariant(E_FAIL)},
      {"ERROR to text", CComVariant(E_FAIL, VT_ERROR), VT_BSTR, DISP_E_TYPEMISMATCH},
      {"text to ERROR", CComVariant("5"), VT_ERROR, DISP_E_TYPEMISMATCH},
  });
}

TEST(TypesVariantChange, RealsRoundHalfToEven) {
  Check({
      {"2.5", CComVariant(2.5), VT_I4, S_OK, CComVariant(2)},
      {"3.5", CComVariant(3.5), VT_I4, S_OK, CComVariant(4)},
      {"-2.5", CComVariant(-2.5), VT_I4, S_OK, CComVariant(-2)},
      {"-3.5", CComVariant(-3.5), VT_I4, S_OK, CComVariant(-4)},
      {"0.5", CComVariant(0.5), VT_I4, S_OK, CComVariant(0)},
      {"2.4999", CComVariant(2.4999), VT_I4, S_OK, CComVariant(2)},
      {"2.5001", CComVariant(2.5001), VT_I4, S_OK, CComVariant(3)},
      {"R4 1.5 to I2", CComVariant(1.5f), VT_I2, S_OK, CComVariant(SHORT{2})},
      {"254.5 to UI1", CComVariant(254.5), VT_UI1, S_OK, CComVariant(BYTE{254})},
      {"255.5 rounds past UI1", CComVariant(255.5), VT_UI1, DISP_E_OVERFLOW},
      {"32767.5 rounds past I2", CComVariant(32767.5), VT_I2, DISP_E_OVERFLOW},
      {"-32768.5 rounds to I2's bottom", CComVariant(-32768.5), VT_I2, S_OK, CComVariant(SHORT{-32768})},
      {"1e10 to I4", CComVariant(1e10), VT_I4, DISP_E_OVERFLOW},
      {"2^63 to I8", CComVariant(9223372036854775808.0), VT_I8, DISP_E_OVERFLOW},
      {"NaN to I4", CComVariant(std::nan("")), VT_I4, DISP_E_OVERFLOW},
      {"1e300 to R4", CComVariant(1e300), VT_R4, DISP_E_OVERFLOW},
      {"R8 0.1 to R4", CComVariant(0.1), VT_R4, S_OK, CComVariant(0.1f)},
  });
}

TEST(TypesVariantChange, TextToNumbers) {
  Check({
      {"spaces around", CComVariant(" 42 "), VT_I4, S_OK, CComVariant(42)},
      {"plus sign", CComVariant("+5"), VT_I2, S_OK, CComVariant(SHORT{5})},
      {"negative", CComVariant("-7"), VT_I2, S_OK, CComVariant(SHORT{-7})},
      {"real to R4", CComVariant("1.5"), VT_R4, S_OK, CComVariant(1.5f)},
      {"real to R8", CComVariant("0.1"), VT_R8, S_OK, CComVariant(0.1)},
      {"leading point", CComVariant(".5"), VT_R8, S_OK, CComVariant(0.5)},
      {"trailing point", CComVariant("5."), VT_R8, S_OK, CComVariant(5.0)},
      {"exponent", CComVariant("1e3"), VT_I4, S_OK, CComVariant(1000)},
      {"rounded", CComVariant("2.5"), VT_I4, S_OK, CComVariant(2)},
      {"minus zero", CComVariant("-0"), VT_I4, S_OK, CComVariant(0)},
      {"UI8 top", CComVariant("18446744073709551615"), VT_UI8, S_OK,
       CComVariant(std::numeric_limits<ULONGLONG>::max())},
      {"I8 bottom", CComVariant("-9223372036854775808"), VT_I8, S_OK,
       CComVariant(std::numeric_limits<LONGLONG>::min())},
      {"I8 past top", CComVariant("9223372036854775808"), VT_I8, DISP_E_OVERFLOW},
      {"beyond 64 bits", CComVariant("123456789012345678901234"), VT_I8, DISP_E_OVERFLOW},
      {"I4 overflow", CComVariant("99999999999"), VT_I4, DISP_E_OVERFLOW},
      {"R8 overflow", CComVariant("1e400"), VT_R8, DISP_E_OVERFLOW},
      {"R4 overflow", CComVariant("1e39"), VT_R4, DISP_E_OVERFLOW},
      {"R8 underflow is zero", CComVariant("1e-400"), VT_R8, S_OK, CComVariant(0.0)},
      {"word", CComVariant("abc"), VT_I4, DISP_E_TYPEMISMATCH},
      {"empty", CComVariant(""), VT_I4, DISP_E_TYPEMISMATCH},
      {"spaces only", CComVariant("  "), VT_R8, DISP_E_TYPEMISMATCH},
      {"comma decimal", CComVariant("1,5"), VT_R8, DISP_E_TYPEMISMATCH},
      {"trailing junk", CComVariant("12abc"), VT_I4, DISP_E_TYPEMISMATCH},
      {"bare exponent", CComVariant("1e"), VT_R8, DISP_E_TYPEMISMATCH},
      {"sign only", CComVariant("-"), VT_I4, DISP_E_TYPEMISMATCH},
      {"infinity word", CComVariant("inf"), VT_R8, DISP_E_TYPEMISMATCH},
      {"non-ASCII digit", CComVariant(u"\u0661"), VT_I4, DISP_E_TYPEMISMATCH},
  });
}

TEST(TypesVariantChange, NumbersToText) {
  Check({
      {"I4", CComVariant(-42), VT_BSTR, S_OK, CComVariant("-42")},
      {"UI8", CComVariant(std::numeric_limits<ULONGLONG>::max()), VT_BSTR, S_OK, CComVariant("18446744073709551615")},
      {"R4 1.5", CComVariant(1.5f), VT_BSTR, S_OK, CComVariant("1.5")},
      {"R4 0.1 shortest", CComVariant(0.1f), VT_BSTR, S_OK, CComVariant("0.1")},
      {"R8 0.1 shortest", CComVariant(0.1), VT_BSTR, S_OK, CComVariant("0.1")},
      {"R8 round trip digits", CComVariant(0.1 + 0.2), VT_BSTR, S_OK, CComVariant("0.30000000000000004")},
      {"R8 whole", CComVariant(1000000.0), VT_BSTR, S_OK, CComVariant("1000000")},
      {"R8 15 digits", CComVariant(123456789012345.0), VT_BSTR, S_OK, CComVariant("123456789012345")},
      {"R8 1e15", CComVariant(1e15), VT_BSTR, S_OK, CComVariant("1E+15")},
      {"R8 1e20", CComVariant(1e20), VT_BSTR, S_OK, CComVariant("1E+20")},
      {"R8 0.0001", CComVariant(0.0001), VT_BSTR, S_OK, CComVariant("0.0001")},
      {"R8 0.00001", CComVariant(0.00001), VT_BSTR, S_OK, CComVariant("1E-05")},
      {"R8 negative small", CComVariant(-2.5e-10), VT_BSTR, S_OK, CComVariant("-2.5E-10")},
      {"R8 1e-300", CComVariant(1e-300), VT_BSTR, S_OK, CComVariant("1E-300")},
      {"R8 minus zero", CComVariant(-0.0), VT_BSTR, S_OK, CComVariant("0")},
      {"R4 1234567", CComVariant(1234567.0f), VT_BSTR, S_OK, CComVariant("1234567")},
      {"R4 1e7", CComVariant(1e7f), VT_BSTR, S_OK, CComVariant("1E+07")},
      {"R4 3.14159274", CComVariant(3.14159274f), VT_BSTR, S_OK, CComVariant("3.1415927")},
  });
}

TEST(TypesVariantChange, PrintedRealsReadBackExactly) {
  const double doubles[] = {0.1, 1.0 / 3, 2.0 / 3 * 1e-7, 6.02214076e23, -1.7976931348623157e308, 5e-324, 123.456};
  for (const double d : doubles) {
    CComVariant v(d);
    ASSERT_EQ(v.ChangeType(VT_BSTR), S_OK);
    ASSERT_EQ(v.ChangeType(VT_R8), S_OK) << Describe(v);
    EXPECT_EQ(v.dblVal, d);
  }
  const float floats[] = {0.1f, 1.0f / 3, 3.4028235e38f, 1e-45f, -16777217.0f, 0.2f};
  for (const float f : floats) {
    CComVariant v(f);
    ASSERT_EQ(v.ChangeType(VT_BSTR), S_OK);
    ASSERT_EQ(v.ChangeType(VT_R4), S_OK) << Describe(v);
    EXPECT_EQ(v.fltVal, f);
  }
}

TEST(TypesVariantChange, Booleans) {
  const CComVariant yes(true);
  const CComVariant no(false);
  Check({
      {"True as number text", yes, VT_BSTR, S_OK, CComVariant("-1")},
      {"False as number text", no, VT_BSTR, S_OK, CComVariant("0")},
      {"True as word", yes, VT_BSTR, S_OK, CComVariant("True"), VARIANT_ALPHABOOL},
      {"False as word", no, VT_BSTR, S_OK, CComVariant("False"), VARIANT_ALPHABOOL},
      {"true", CComVariant("true"), VT_BOOL, S_OK, yes},
      {"FALSE", CComVariant("FALSE"), VT_BOOL, S_OK, no},
      {"spaced True", CComVariant(" True "), VT_BOOL, S_OK, yes},
      {"zero text", CComVariant("0"), VT_BOOL, S_OK, no},
      {"number text", CComVariant("2.5"), VT_BOOL, S_OK, yes},
      {"-1 text", CComVariant("-1"), VT_BOOL, S_OK, yes},
      {"yes", CComVariant("yes"), VT_BOOL, DISP_E_TYPEMISMATCH},
      {"True to I4", yes, VT_I4, S_OK, CComVariant(-1)},
      {"True to UI1", yes, VT_UI1, S_OK, CComVariant(BYTE{255})},
      {"True to R8", yes, VT_R8, S_OK, CComVariant(-1.0)},
      {"I4 5", CComVariant(5), VT_BOOL, S_OK, yes},
      {"R8 0", CComVariant(0.0), VT_BOOL, S_OK, no},
      {"R4 0.25", CComVariant(0.25f), VT_BOOL, S_OK, yes},
  });
}

TEST(TypesVariantChange, EmptyNullAndBadTypes) {
  Check({
      {"EMPTY to I4", Empty(), VT_I4, S_OK, CComVariant(0)},
      {"EMPTY to R8", Empty(), VT_R8, S_OK, CComVariant(0.0)},
      {"EMPTY to BSTR", Empty(), VT_BSTR, S_OK, CComVariant("")},
      {"EMPTY to BOOL", Empty(), VT_BOOL, S_OK, CComVariant(false)},
      {"EMPTY to NULL", Empty(), VT_NULL, S_OK, Null()},
      {"NULL to NULL", Null(), VT_NULL, S_OK, Null()},
      {"NULL to EMPTY", Null(), VT_EMPTY, S_OK, Empty()},
      {"NULL to I4", Null(), VT_I4, DISP_E_TYPEMISMATCH},
      {"NULL to BSTR", Null(), VT_BSTR, DISP_E_TYPEMISMATCH},
      {"I4 to NULL", CComVariant(1), VT_NULL, DISP_E_TYPEMISMATCH},
      {"I4 to EMPTY", CComVariant(1), VT_EMPTY, S_OK, Empty()},
      {"to an unknown type", CComVariant(1), 0x7F, DISP_E_BADVARTYPE},
      {"to a reference", CComVariant(1), VT_BYREF | VT_I4, DISP_E_BADVARTYPE},
      {"to an array", CComVariant(1), VT_ARRAY | VT_I4, DISP_E_TYPEMISMATCH},
  });
}

TEST(TypesVariantChange, ReferencesAreReadThrough) {
  LONG number = 12;
  BSTR text = SysAllocString(u"34");
  CComVariant inner(2.5);
  VARIANT by_long, by_text, by_variant;
  VariantInit(&by_long);
  by_long.vt = VT_BYREF | VT_I4;
  by_long.plVal = &number;
  VariantInit(&by_text);
  by_text.vt = VT_BYREF | VT_BSTR;
  by_text.pbstrVal = &text;
  VariantInit(&by_variant);
  by_variant.vt = VT_BYREF | VT_VARIANT;
  by_variant.pvarVal = &inner;

  CComVariant out;
  ASSERT_EQ(VariantChangeType(&out, &by_long, 0, VT_R8), S_OK);
  EXPECT_TRUE(out == CComVariant(12.0));
  ASSERT_EQ(VariantChangeType(&out, &by_text, 0, VT_I4), S_OK);
  EXPECT_TRUE(out == CComVariant(34));
  ASSERT_EQ(VariantChangeType(&out, &by_variant, 0, VT_BSTR), S_OK);
  EXPECT_TRUE(out == CComVariant("2.5"));
  // In place: the reference is replaced by the value; what it pointed at stays.
  ASSERT_EQ(VariantChangeType(&by_text, &by_text, 0, VT_BSTR), S_OK);
  ASSERT_EQ(by_text.vt, VT_BSTR);
  EXPECT_NE(by_text.bstrVal, text);
  EXPECT_EQ(com::BstrView(text), u"34");
  VariantClear(&by_text);
  SysFreeString(text);
}

TEST(TypesVariantChange, InPlaceRoundTrip) {
  CComVariant v(1.5f);
  ASSERT_EQ(VariantChangeType(&v, &v, 0, VT_BSTR), S_OK);
  EXPECT_TRUE(v == CComVariant("1.5"));
  ASSERT_EQ(VariantChangeType(&v, &v, 0, VT_R4), S_OK);
  EXPECT_TRUE(v == CComVariant(1.5f));
  EXPECT_EQ(VariantChangeType(&v, &v, 0, VT_UI1), S_OK);
  EXPECT_TRUE(v == CComVariant(BYTE{2}));
}

TEST(TypesVariantChange, Interfaces) {
  const long live = com::LiveObjectCount();
  {
    auto object = com::Make<types_test::ValueObject>(CComVariant(42));
    CComVariant as_unknown(object->GetUnknown());
    CComVariant out;
    ASSERT_EQ(VariantChangeType(&out, &as_unknown, 0, VT_DISPATCH), S_OK);
    ASSERT_EQ(out.vt, VT_DISPATCH);
    EXPECT_EQ(out.pdispVal, static_cast<IDispatch*>(object.Get()));
    // An object converts through its value property unless told not to.
    ASSERT_EQ(VariantChangeType(&out, &out, 0, VT_BSTR), S_OK);
    EXPECT_TRUE(out == CComVariant("42"));
    CComVariant as_dispatch(static_cast<IDispatch*>(object.Get()));
    EXPECT_EQ(VariantChangeType(&out, &as_dispatch, VARIANT_NOVALUEPROP, VT_I4), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(VariantChangeType(&out, &as_unknown, 0, VT_I4), DISP_E_TYPEMISMATCH);

    auto plain = com::Make<types_test::PlainObject>();
    CComVariant plain_unknown(plain->GetUnknown());
    EXPECT_EQ(VariantChangeType(&out, &plain_unknown, 0, VT_DISPATCH), E_NOINTERFACE);
    const CComVariant nothing;
    ASSERT_EQ(VariantChangeType(&out, &nothing, 0, VT_UNKNOWN), S_OK);
    EXPECT_EQ(out.vt, VT_UNKNOWN);
    EXPECT_EQ(out.punkVal, nullptr);
  }
  EXPECT_EQ(com::LiveObjectCount(), live);
}

TEST(TypesVariantChange, TextUsesThePointWhateverTheLocale) {
  test_support::CommaLocale locale;
  if (locale.name().empty()) GTEST_SKIP() << "no locale with a decimal comma could be installed or built";
  char printed[32];
  std::snprintf(printed, sizeof printed, "%.1f", 1.5);
  ASSERT_STREQ(printed, "1,5") << "the C library now writes a comma";
  Check({
      {"R4 1.5 to text", CComVariant(1.5f), VT_BSTR, S_OK, CComVariant("1.5")},
      {"R8 1234.5 to text", CComVariant(1234.5), VT_BSTR, S_OK, CComVariant("1234.5")},
      {"R8 1e-7 to text", CComVariant(1.5e-7), VT_BSTR, S_OK, CComVariant("1.5E-07")},
      {"text 1.5 to R4", CComVariant("1.5"), VT_R4, S_OK, CComVariant(1.5f)},
      {"text 2.5 to I4", CComVariant("2.5"), VT_I4, S_OK, CComVariant(2)},
      {"text with comma", CComVariant("1,5"), VT_R8, DISP_E_TYPEMISMATCH},
  });
}

}  // namespace
