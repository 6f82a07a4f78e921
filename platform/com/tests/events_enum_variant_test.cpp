// EnumVariant: walking a snapshot of a collection's items.
#include <gtest/gtest.h>

#include <array>

#include "com/ccomvariant.h"
#include "com/dispatch_sink.h"
#include "com/enum_variant.h"

namespace {

constexpr IID kItem = com::Guid("5A1C0C11-0030-4000-8000-000000000E1E");

CComPtr<com::DispatchSink> MakeItem() { return com::Make<com::DispatchSink>(kItem, std::vector<com::DispatchSink::Method>{}); }

class EnumVariantTest : public ::testing::Test {
 protected:
  EnumVariantTest() {
    for (auto& item : items) item = MakeItem();
    EXPECT_EQ(com::EnumVariant::Create(collection->GetUnknown(), items, &walker), S_OK);
  }

  // Fetches up to `count` items and answers their positions in `items` (-1 for a stranger).
  std::vector<int> Next(IEnumVARIANT* e, ULONG count, HRESULT expected) {
    std::vector<VARIANT> out(count);
    ULONG fetched = 99;
    EXPECT_EQ(e->Next(count, out.data(), &fetched), expected);
    EXPECT_LE(fetched, count);
    std::vector<int> positions;
    for (ULONG i = 0; i < fetched; ++i) {
      EXPECT_EQ(out[i].vt, VT_DISPATCH);
      int position = -1;
      for (std::size_t k = 0; k < items.size(); ++k) {
        if (out[i].pdispVal == items[k].Get()) position = static_cast<int>(k);
      }
      positions.push_back(position);
      VariantClear(&out[i]);
    }
    return positions;
  }

  CComPtr<com::DispatchSink> collection = MakeItem();
  std::array<CComPtr<com::DispatchSink>, 5> items;
  CComPtr<IEnumVARIANT> walker;
};

TEST_F(EnumVariantTest, NextInChunksEndsWithSFalse) {
  EXPECT_EQ(Next(walker, 2, S_OK), (std::vector<int>{0, 1}));
  EXPECT_EQ(Next(walker, 2, S_OK), (std::vector<int>{2, 3}));
  EXPECT_EQ(Next(walker, 2, S_FALSE), (std::vector<int>{4}));
  EXPECT_EQ(Next(walker, 1, S_FALSE), (std::vector<int>{}));
}

TEST_F(EnumVariantTest, SkipPastTheEndAndReset) {
  EXPECT_EQ(walker->Skip(3), S_OK);
  EXPECT_EQ(Next(walker, 1, S_OK), (std::vector<int>{3}));
  EXPECT_EQ(walker->Skip(5), S_FALSE);
  EXPECT_EQ(Next(walker, 1, S_FALSE), (std::vector<int>{}));
  EXPECT_EQ(walker->Reset(), S_OK);
  EXPECT_EQ(Next(walker, 1, S_OK), (std::vector<int>{0}));
}

TEST_F(EnumVariantTest, CloneStartsWhereTheOriginalStandsAndWalksOnItsOwn) {
  EXPECT_EQ(Next(walker, 1, S_OK), (std::vector<int>{0}));
  CComPtr<IEnumVARIANT> clone;
  ASSERT_EQ(walker->Clone(&clone), S_OK);
  EXPECT_EQ(Next(clone, 3, S_OK), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(Next(walker, 1, S_OK), (std::vector<int>{1}));
  clone->Reset();
  EXPECT_EQ(Next(walker, 1, S_OK), (std::vector<int>{2}));
  EXPECT_EQ(Next(clone, 1, S_OK), (std::vector<int>{0}));
}

TEST_F(EnumVariantTest, HoldsTheCollectionAndBalancesItemReferences) {
  EXPECT_EQ(collection->RefCount(), 2u);
  const long live = com::LiveObjectCount();
  CComPtr<IEnumVARIANT> clone;
  walker->Clone(&clone);
  Next(clone, 5, S_OK);
  Next(walker, 2, S_OK);
  clone.Release();
  walker.Release();
  EXPECT_EQ(com::LiveObjectCount(), live - 1);
  EXPECT_EQ(collection->RefCount(), 1u);
  for (const auto& item : items) EXPECT_EQ(item->RefCount(), 1u);
}

TEST_F(EnumVariantTest, FetchedMayBeOmittedOnlyForOneItem) {
  VARIANT out[2];
  EXPECT_EQ(walker->Next(2, out, nullptr), E_POINTER);
  EXPECT_EQ(walker->Next(1, out, nullptr), S_OK);
  VariantClear(&out[0]);
  EXPECT_EQ(walker->Next(1, nullptr, nullptr), E_POINTER);
}

TEST(EnumVariant, OverVariantsHandsOutCopies) {
  const CComVariant four(4), name("Acq1");
  const VARIANT values[] = {four, name};
  CComPtr<IEnumVARIANT> walker;
  ASSERT_EQ(com::EnumVariant::Create(nullptr, values, &walker), S_OK);
  VARIANT out[3];
  ULONG fetched = 0;
  EXPECT_EQ(walker->Next(3, out, &fetched), S_FALSE);
  ASSERT_EQ(fetched, 2u);
  EXPECT_EQ(out[0].vt, VT_I4);
  EXPECT_EQ(out[0].lVal, 4);
  ASSERT_EQ(out[1].vt, VT_BSTR);
  EXPECT_NE(out[1].bstrVal, name.bstrVal);
  EXPECT_EQ(com::BstrToUtf8(out[1].bstrVal), "Acq1");
  for (ULONG i = 0; i < fetched; ++i) VariantClear(&out[i]);
}

}  // namespace
