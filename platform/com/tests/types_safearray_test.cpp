#include <gtest/gtest.h>

#include <vector>

#include "com/safe_array.h"
#include "types_test_support.h"

namespace {

TEST(TypesSafeArray, VectorWithLowerBoundOtherThanZero) {
  com::SafeArray array = com::SafeArray::CreateVector(VT_I4, 5, -2);
  ASSERT_TRUE(array);
  SAFEARRAY* sa = array.Get();
  EXPECT_EQ(SafeArrayGetDim(sa), 1u);
  EXPECT_EQ(SafeArrayGetElemsize(sa), 4u);
  EXPECT_EQ(array.LowerBound(), -2);
  EXPECT_EQ(array.UpperBound(), 2);
  for (LONG i = -2; i <= 2; ++i) {
    const LONG value = i * 10;
    ASSERT_EQ(SafeArrayPutElement(sa, &i, &value), S_OK);
  }
  for (LONG i = -2; i <= 2; ++i) {
    LONG value = 0;
    ASSERT_EQ(SafeArrayGetElement(sa, &i, &value), S_OK);
    EXPECT_EQ(value, i * 10);
  }
  auto data = array.Access<LONG>();
  ASSERT_TRUE(data);
  EXPECT_EQ(std::vector<LONG>(data.begin(), data.end()), (std::vector<LONG>{-20, -10, 0, 10, 20}));

  LONG value = 0;
  for (const LONG outside : {-3, 3}) {
    EXPECT_EQ(SafeArrayGetElement(sa, &outside, &value), DISP_E_BADINDEX);
    EXPECT_EQ(SafeArrayPutElement(sa, &outside, &value), DISP_E_BADINDEX);
  }
  LONG bound = 0;
  EXPECT_EQ(SafeArrayGetLBound(sa, 0, &bound), DISP_E_BADINDEX);
  EXPECT_EQ(SafeArrayGetLBound(sa, 2, &bound), DISP_E_BADINDEX);
}

TEST(TypesSafeArray, TwoDimensionsAreStoredFirstDimensionFastest) {
  // Rows 1..3 by columns 10..11.
  const SAFEARRAYBOUND bounds[] = {{3, 1}, {2, 10}};
  SAFEARRAY* sa = SafeArrayCreate(VT_I2, 2, bounds);
  ASSERT_NE(sa, nullptr);
  EXPECT_EQ(sa->rgsabound[0].lLbound, 10) << "the descriptor keeps the last dimension first";
  LONG bound = 0;
  const struct {
    UINT dim;
    LONG lower, upper;
  } dims[] = {{1, 1, 3}, {2, 10, 11}};
  for (const auto& d : dims) {
    ASSERT_EQ(SafeArrayGetLBound(sa, d.dim, &bound), S_OK);
    EXPECT_EQ(bound, d.lower);
    ASSERT_EQ(SafeArrayGetUBound(sa, d.dim, &bound), S_OK);
    EXPECT_EQ(bound, d.upper);
  }

  for (LONG row = 1; row <= 3; ++row) {
    for (LONG column = 10; column <= 11; ++column) {
      const LONG at[] = {row, column};
      const auto value = static_cast<SHORT>(row * 100 + column);
      ASSERT_EQ(SafeArrayPutElement(sa, at, &value), S_OK);
    }
  }
  SHORT* data = nullptr;
  ASSERT_EQ(SafeArrayAccessData(sa, reinterpret_cast<void**>(&data)), S_OK);
  EXPECT_EQ(std::vector<SHORT>(data, data + 6), (std::vector<SHORT>{110, 210, 310, 111, 211, 311}));
  ASSERT_EQ(SafeArrayUnaccessData(sa), S_OK);

  SHORT value = 0;
  const LONG row_outside[] = {4, 10};
  const LONG column_outside[] = {1, 12};
  EXPECT_EQ(SafeArrayGetElement(sa, row_outside, &value), DISP_E_BADINDEX);
  EXPECT_EQ(SafeArrayGetElement(sa, column_outside, &value), DISP_E_BADINDEX);
  EXPECT_EQ(SafeArrayDestroy(sa), S_OK);
}

TEST(TypesSafeArray, LockingRules) {
  SAFEARRAY* sa = SafeArrayCreateVector(VT_R8, 0, 4);
  ASSERT_NE(sa, nullptr);
  void* data = nullptr;
  ASSERT_EQ(SafeArrayAccessData(sa, &data), S_OK);
  EXPECT_EQ(data, sa->pvData);
  ASSERT_EQ(SafeArrayLock(sa), S_OK);
  EXPECT_EQ(SafeArrayDestroy(sa), DISP_E_ARRAYISLOCKED);
  const LONG index = 1;
  const double value = 2.5;
  EXPECT_EQ(SafeArrayPutElement(sa, &index, &value), S_OK) << "a locked array still takes elements";
  ASSERT_EQ(SafeArrayUnlock(sa), S_OK);
  EXPECT_EQ(SafeArrayDestroy(sa), DISP_E_ARRAYISLOCKED);
  ASSERT_EQ(SafeArrayUnaccessData(sa), S_OK);
  EXPECT_EQ(SafeArrayUnlock(sa), E_UNEXPECTED) << "unlocking below zero";
  EXPECT_EQ(SafeArrayDestroy(sa), S_OK);
  EXPECT_EQ(SafeArrayDestroy(nullptr), S_OK);
}

TEST(TypesSafeArray, ElementsThatOwnSomethingAreCopiedAndFreed) {
  const long live = com::LiveObjectCount();
  {
    auto object = com::Make<types_test::PlainObject>();
    com::SafeArray texts = com::SafeArray::CreateVector(VT_BSTR, 2);
    com::SafeArray objects = com::SafeArray::CreateVector(VT_UNKNOWN, 2);
    com::SafeArray variants = com::SafeArray::CreateVector(VT_VARIANT, 2);
    const LONG first = 0;
    const LONG second = 1;

    BSTR given = SysAllocString(u"first");
    ASSERT_EQ(SafeArrayPutElement(texts.Get(), &first, given), S_OK);
    SysFreeString(given);  // the array holds its own copy
    ASSERT_EQ(SafeArrayPutElement(texts.Get(), &second, CComBSTR(u"old").Get()), S_OK);
    ASSERT_EQ(SafeArrayPutElement(texts.Get(), &second, CComBSTR(u"new").Get()), S_OK);  // old one freed
    CComBSTR got;
    ASSERT_EQ(SafeArrayGetElement(texts.Get(), &first, &got), S_OK);
    EXPECT_EQ(got.View(), u"first");
    EXPECT_NE(got.Get(), texts.Access<BSTR>()[0]) << "each get is a copy";

    ASSERT_EQ(SafeArrayPutElement(objects.Get(), &first, object->GetUnknown()), S_OK);
    ASSERT_EQ(SafeArrayPutElement(objects.Get(), &second, object->GetUnknown()), S_OK);
    EXPECT_EQ(object->RefCount(), 3u);
    ASSERT_EQ(SafeArrayPutElement(objects.Get(), &second, nullptr), S_OK);
    EXPECT_EQ(object->RefCount(), 2u);
    CComPtr<IUnknown> out;
    ASSERT_EQ(SafeArrayGetElement(objects.Get(), &first, &out), S_OK);
    EXPECT_EQ(object->RefCount(), 3u);
    out.Release();

    const CComVariant text(u"in a variant");
    ASSERT_EQ(SafeArrayPutElement(variants.Get(), &first, &text), S_OK);
    const CComVariant held(object->GetUnknown());
    ASSERT_EQ(SafeArrayPutElement(variants.Get(), &second, &held), S_OK);
    CComVariant back;
    ASSERT_EQ(SafeArrayGetElement(variants.Get(), &first, &back), S_OK);
    EXPECT_TRUE(back == text);
    EXPECT_NE(back.bstrVal, text.bstrVal);
    EXPECT_EQ(object->RefCount(), 4u);  // object, objects[0], held, variants[1]
  }
  // Destroying the arrays released every reference and freed every text
  // (ASan reports any that was not).
  EXPECT_EQ(com::LiveObjectCount(), live);
}

TEST(TypesSafeArray, CopyIsDeep) {
  const SAFEARRAYBOUND bounds[] = {{2, 5}, {1, -1}};
  com::SafeArray source = com::SafeArray::Create(VT_BSTR, bounds);
  const LONG at[] = {6, -1};
  ASSERT_EQ(SafeArrayPutElement(source.Get(), at, CComBSTR(u"shared?").Get()), S_OK);

  com::SafeArray copy = com::SafeArray::Adopt(source.Copy());
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy.ElementType(), VT_BSTR);
  EXPECT_EQ(copy.Dims(), 2u);
  EXPECT_EQ(copy.LowerBound(1), 5);
  EXPECT_EQ(copy.LowerBound(2), -1);
  auto copied = copy.Access<BSTR>();
  auto original = source.Access<BSTR>();
  ASSERT_NE(copied[1], original[1]);
  copied[1][0] = u'S';
  EXPECT_EQ(com::BstrView(original[1]), u"shared?");
  EXPECT_EQ(copied[0], nullptr);
}

TEST(TypesSafeArray, EmptyVectorIsValid) {
  com::SafeArray empty = com::SafeArray::CreateVector(VT_R4, 0, 1);
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty.Count(), 0u);
  EXPECT_EQ(empty.LowerBound(), 1);
  EXPECT_EQ(empty.UpperBound(), 0);
  auto data = empty.Access<float>();
  EXPECT_EQ(data.Result(), S_OK);
  EXPECT_EQ(data.size(), 0u);
  com::SafeArray copy = com::SafeArray::Adopt(empty.Copy());
  EXPECT_EQ(copy.Count(), 0u);
}

TEST(TypesSafeArray, CreateRefusesWhatItCannotHold) {
  const SAFEARRAYBOUND one{1, 0};
  const SAFEARRAYBOUND huge[] = {{0xFFFFFFFF, 0}, {0xFFFFFFFF, 0}, {0xFFFFFFFF, 0}};
  const SAFEARRAYBOUND nine[9] = {one, one, one, one, one, one, one, one, one};
  EXPECT_EQ(SafeArrayCreate(VT_I4, 0, &one), nullptr);
  EXPECT_EQ(SafeArrayCreate(VT_I4, 9, nine), nullptr);
  EXPECT_EQ(SafeArrayCreate(VT_I4, 1, nullptr), nullptr);
  EXPECT_EQ(SafeArrayCreate(VT_I4, 3, huge), nullptr);
  const VARTYPE refused[] = {VT_EMPTY, VT_NULL, 0x7F, VT_BYREF | VT_I4};
  for (const VARTYPE vt : refused) {
    EXPECT_EQ(SafeArrayCreate(vt, 1, &one), nullptr) << vt;
  }
  SAFEARRAY* eight = SafeArrayCreate(VT_UI1, 8, nine);
  EXPECT_NE(eight, nullptr);
  SafeArrayDestroy(eight);
}

TEST(TypesSafeArrayHolder, FloatsAccessorAndOwnership) {
  const std::vector<float> values{0.5f, -1.25f, 3.0f};
  com::SafeArray array = com::SafeArray::FromFloats(values);
  ASSERT_TRUE(array);
  EXPECT_EQ(array.ElementType(), VT_R4);
  {
    auto data = array.Access<float>();
    ASSERT_TRUE(data);
    EXPECT_EQ(std::vector<float>(data.begin(), data.end()), values);
    EXPECT_EQ(array.Get()->cLocks, 1u);
    EXPECT_EQ(SafeArrayDestroy(array.Get()), DISP_E_ARRAYISLOCKED);
    EXPECT_EQ(array.Access<double>().Result(), DISP_E_BADVARTYPE) << "the wrong C++ type gets no view";
  }
  EXPECT_EQ(array.Get()->cLocks, 0u) << "the accessor unlocks when it goes";

  SAFEARRAY* raw = array.Detach();
  EXPECT_FALSE(array);
  array.Attach(raw);
  EXPECT_EQ(array.Get(), raw);
  SAFEARRAY** out = &array;  // out-parameter: the old array is destroyed
  EXPECT_EQ(*out, nullptr);
  *out = SafeArrayCreateVector(VT_R4, 0, 1);

  com::SafeArray grid = com::SafeArray::Create2D(VT_R8, {2, 0}, {3, 1});
  EXPECT_EQ(grid.Count(), 6u);
  EXPECT_EQ(grid.UpperBound(2), 3);
  EXPECT_EQ(com::SafeArray().Access<float>().Result(), E_INVALIDARG);
}

}  // namespace
