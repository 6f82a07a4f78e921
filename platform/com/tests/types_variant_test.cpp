#include <gtest/gtest.h>

#include "com/safe_array.h"
#include "types_test_support.h"

namespace {

using types_test::PlainObject;

TEST(TypesVariant, CopyOfTextIsDeep) {
  CComVariant source(u"abc");
  VARIANT copy;
  VariantInit(&copy);
  ASSERT_EQ(VariantCopy(&copy, &source), S_OK);
  ASSERT_EQ(copy.vt, VT_BSTR);
  ASSERT_NE(copy.bstrVal, source.bstrVal);
  copy.bstrVal[0] = u'X';
  EXPECT_EQ(com::BstrView(source.bstrVal), u"abc");

  // Copying over a variant frees what it held (ASan sees a leak otherwise).
  CComVariant other(u"xyz");
  ASSERT_EQ(VariantCopy(&copy, &other), S_OK);
  EXPECT_EQ(com::BstrView(copy.bstrVal), u"xyz");
  EXPECT_EQ(VariantCopy(&copy, &copy), S_OK) << "a copy onto itself changes nothing";
  EXPECT_EQ(com::BstrView(copy.bstrVal), u"xyz");
  EXPECT_EQ(VariantClear(&copy), S_OK);
  EXPECT_EQ(copy.vt, VT_EMPTY);
}

TEST(TypesVariant, CopyOfArrayIsDeep) {
  CComVariant source(com::SafeArray::FromFloats(std::vector<float>{1.5f, 2.5f}).Get());
  ASSERT_EQ(source.vt, VT_ARRAY | VT_R4);
  CComVariant copy(source);
  ASSERT_NE(copy.parray, source.parray);
  com::SafeArrayAccess<float>(copy.parray)[0] = 9.0f;
  EXPECT_EQ(com::SafeArrayAccess<float>(source.parray)[0], 1.5f);
}

TEST(TypesVariant, InterfacesAreCountedAndReleased) {
  const long live = com::LiveObjectCount();
  {
    auto object = com::Make<PlainObject>();
    CComVariant held(static_cast<IUnknown*>(object.Get()));
    EXPECT_EQ(object->RefCount(), 2u);
    VARIANT copy;
    VariantInit(&copy);
    ASSERT_EQ(VariantCopy(&copy, &held), S_OK);
    EXPECT_EQ(object->RefCount(), 3u);
    ASSERT_EQ(VariantClear(&copy), S_OK);
    EXPECT_EQ(object->RefCount(), 2u);
  }
  EXPECT_EQ(com::LiveObjectCount(), live) << "the last reference, held by a VARIANT, is released";
}

TEST(TypesVariant, ClearLeavesReferencedValuesAlone) {
  BSTR text = SysAllocString(u"kept");
  VARIANT ref;
  VariantInit(&ref);
  ref.vt = VT_BYREF | VT_BSTR;
  ref.pbstrVal = &text;
  ASSERT_EQ(VariantClear(&ref), S_OK);
  EXPECT_EQ(ref.vt, VT_EMPTY);
  EXPECT_EQ(com::BstrView(text), u"kept");  // still alive: ASan would object otherwise
  SysFreeString(text);
}

TEST(TypesVariant, UnknownTypesAreRefused) {
  const VARTYPE bad[] = {0x7F, VT_VARIANT, VT_BYREF | VT_EMPTY, VT_ARRAY | VT_NULL, 0x1000 | VT_I4, 0x8000 | VT_I4};
  for (const VARTYPE vt : bad) {
    SCOPED_TRACE(vt);
    VARIANT v;
    VariantInit(&v);
    v.vt = vt;
    EXPECT_EQ(VariantClear(&v), DISP_E_BADVARTYPE);
    EXPECT_EQ(v.vt, vt) << "a refused variant is left as it was";
    CComVariant copy;
    EXPECT_EQ(VariantCopy(&copy, &v), DISP_E_BADVARTYPE);
  }
}

TEST(TypesVariant, ClearOfLockedArrayFails) {
  CComVariant v(com::SafeArray::CreateVector(VT_I4, 3).Get());
  ASSERT_EQ(SafeArrayLock(v.parray), S_OK);
  EXPECT_EQ(VariantClear(&v), DISP_E_ARRAYISLOCKED);
  ASSERT_EQ(v.vt, VT_ARRAY | VT_I4);
  ASSERT_EQ(SafeArrayUnlock(v.parray), S_OK);
  EXPECT_EQ(VariantClear(&v), S_OK);
}

TEST(TypesVariant, CopyIndCopiesTheReferencedValue) {
  LONG number = 7;
  CComVariant text(u"inner");
  VARIANT by_long;
  VariantInit(&by_long);
  by_long.vt = VT_BYREF | VT_I4;
  by_long.plVal = &number;
  VARIANT by_variant;
  VariantInit(&by_variant);
  by_variant.vt = VT_BYREF | VT_VARIANT;
  by_variant.pvarVal = &text;

  CComVariant out;
  ASSERT_EQ(VariantCopyInd(&out, &by_long), S_OK);
  EXPECT_TRUE(out == CComVariant(7));
  ASSERT_EQ(VariantCopyInd(&out, &by_variant), S_OK);
  EXPECT_TRUE(out == CComVariant(u"inner"));
  EXPECT_NE(out.bstrVal, text.bstrVal);
  ASSERT_EQ(VariantCopyInd(&by_long, &by_long), S_OK) << "in place";
  EXPECT_EQ(by_long.vt, VT_I4);
  EXPECT_EQ(by_long.lVal, 7);
}

TEST(TypesCComVariant, ConstructorsPickThePlatformTypes) {
  const struct {
    CComVariant v;
    VARTYPE vt;
  } cases[] = {
      {CComVariant(true), VT_BOOL},
      {CComVariant(SHORT{3}), VT_I2},
      {CComVariant(LONG{3}), VT_I4},
      {CComVariant(3), VT_I4},
      {CComVariant(LONG{3}, VT_ERROR), VT_ERROR},
      {CComVariant(3u), VT_UI4},
      {CComVariant(BYTE{3}), VT_UI1},
      {CComVariant(LONGLONG{3}), VT_I8},
      {CComVariant(1.5f), VT_R4},
      {CComVariant(1.5), VT_R8},
      {CComVariant(u"text"), VT_BSTR},
      {CComVariant("utf-8 text"), VT_BSTR},  // not bool, whatever the literal's pointer says
      {CComVariant(std::string("utf-8")), VT_BSTR},
      {CComVariant(CComBSTR(u"b")), VT_BSTR},
  };
  for (const auto& c : cases) EXPECT_EQ(c.v.vt, c.vt) << types_test::Describe(c.v);
  EXPECT_EQ(CComVariant(true).boolVal, VARIANT_TRUE);
  EXPECT_EQ(com::BstrToUtf8(CComVariant("\xC3\xA4").bstrVal), "\xC3\xA4");
}

TEST(TypesCComVariant, CompareDetachAttachAndChangeType) {
  EXPECT_TRUE(CComVariant(u"a") == CComVariant("a"));
  EXPECT_FALSE(CComVariant(1) == CComVariant(1.0)) << "different types are different values";
  EXPECT_FALSE(CComVariant(1) == CComVariant(2));
  EXPECT_TRUE(CComVariant() == CComVariant());

  CComVariant v(u"moved");
  VARIANT raw;
  VariantInit(&raw);
  ASSERT_EQ(v.Detach(&raw), S_OK);
  EXPECT_EQ(v.vt, VT_EMPTY);
  ASSERT_EQ(raw.vt, VT_BSTR);
  CComVariant back;
  ASSERT_EQ(back.Attach(&raw), S_OK);
  EXPECT_EQ(raw.vt, VT_EMPTY);
  EXPECT_TRUE(back == CComVariant(u"moved"));

  CComVariant number(u"12");
  ASSERT_EQ(number.ChangeType(VT_I4), S_OK);
  EXPECT_TRUE(number == CComVariant(12));

  CComVariant moved = std::move(back);
  EXPECT_EQ(back.vt, VT_EMPTY);
  back = moved;
  EXPECT_TRUE(back == moved);
  EXPECT_NE(back.bstrVal, moved.bstrVal);
}

}  // namespace
