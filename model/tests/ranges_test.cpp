// Ranges: the range table, the Range object and the Ranges collection with
// its lookups.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "expected_texts.h"
#include "com/testing/error_text.h"
#include "base/create.h"
#include "com/ccombstr.h"
#include "com/com_ptr.h"
#include "com/error_info.h"
#include "com/testing/leak_check.h"
#include "quendo/channels.h"
#include "quendo/errors.h"
#include "ranges/range_table.h"
#include "ranges/ranges.h"

namespace {

using quendo::CreateChild;
using quendo::Ranges;

constexpr CLSID CLSID_FakeChannel = com::Guid("3B0E6A51-9C2D-4F47-8E1A-6D5B7C9E2F10");

// The owner of a Ranges collection: only its selected range is real.
class FakeChannel final : public quendo::VyxBase<IInputChannel> {
 public:
  const CLSID& ClassId() const noexcept override { return CLSID_FakeChannel; }

  HRESULT get_SelectedRange(IRange** range) override {
    *range = selected_.Get();
    if (*range) (*range)->AddRef();
    return S_OK;
  }
  HRESULT put_SelectedRange(IRange* range) override {
    selected_ = range;
    return S_OK;
  }
  HRESULT get_Ranges(IRanges**) override { return E_NOTIMPL; }

  HRESULT get_Scannable(VARIANT_BOOL*) override { return E_NOTIMPL; }
  HRESULT AddToScanList() override { return E_NOTIMPL; }
  HRESULT get_SupportedSamplingIntervals(ISamplingIntervals**) override { return E_NOTIMPL; }
  HRESULT get_SamplingInterval(ChannelSamplingInterval*) override { return E_NOTIMPL; }
  HRESULT put_SamplingInterval(ChannelSamplingInterval) override { return E_NOTIMPL; }
  HRESULT get_Starts(IStarts**) override { return E_NOTIMPL; }
  HRESULT get_Stops(IStops**) override { return E_NOTIMPL; }
  HRESULT get_EnableUserScaling(VARIANT_BOOL*) override { return E_NOTIMPL; }
  HRESULT put_EnableUserScaling(VARIANT_BOOL) override { return E_NOTIMPL; }
  HRESULT get_UserM(FLOAT*) override { return E_NOTIMPL; }
  HRESULT put_UserM(FLOAT) override { return E_NOTIMPL; }
  HRESULT get_UserB(FLOAT*) override { return E_NOTIMPL; }
  HRESULT put_UserB(FLOAT) override { return E_NOTIMPL; }
  HRESULT get_UnitsLabel(BSTR*) override { return E_NOTIMPL; }
  HRESULT put_UnitsLabel(BSTR) override { return E_NOTIMPL; }
  HRESULT get_EngrUnits(UnitType*) override { return E_NOTIMPL; }
  HRESULT put_EngrUnits(UnitType) override { return E_NOTIMPL; }
  HRESULT get_SupportedUnits(ISupportedUnits**) override { return E_NOTIMPL; }
  HRESULT get_Index(LONG*) override { return E_NOTIMPL; }

 protected:
  void FinalRelease() noexcept override { selected_.Release(); }

 private:
  CComPtr<IRange> selected_;
};

// Takes the thread's error object and returns its text ("" when none).
std::string TakeErrorText() { return com::testing::TakeErrorText(""); }

std::string NameOf(IRange* range) {
  CComBSTR name;
  EXPECT_EQ(range->get_Name(&name), S_OK);
  return name.ToUtf8();
}

class RangesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(CreateChild<FakeChannel>(nullptr, &channel_), S_OK);
    ASSERT_EQ(CreateChild<Ranges>(channel_->GetUnknown(), &ranges_), S_OK);
  }
  void TearDown() override {
    ranges_.Release();
    channel_.Release();
  }

  CComPtr<IRange> Add(RangeType type) {
    CComPtr<IRange> range;
    EXPECT_EQ(ranges_->AddRangeOfType(type, &range), S_OK);
    return range;
  }

  CComPtr<FakeChannel> channel_;
  CComPtr<Ranges> ranges_;
};

// ---- the table ----

TEST(RangeTable, HoldsExactlyOneRowPerRangeTypeValue) {
  constexpr LONG kValues = rt5B47_N_15 + 1;
  const auto table = quendo::RangeTable();
  ASSERT_EQ(table.size(), static_cast<std::size_t>(kValues));
  std::vector<int> rowsOf(kValues, 0);
  for (const quendo::RangeRow& row : table) {
    ASSERT_GE(row.type, 0);
    ASSERT_LT(row.type, kValues);
    ++rowsOf[row.type];
  }
  for (LONG value = 0; value < kValues; ++value) {
    EXPECT_EQ(rowsOf[value], 1) << "RangeType " << value;
    EXPECT_EQ(quendo::RangeRowOf(value).type, value);
  }
}

TEST(RangeTable, EveryNamedRowHasOrderedLimitsAndEveryEmptyOneNone) {
  for (const quendo::RangeRow& row : quendo::RangeTable()) {
    if (row.name[0] == u'\0') {
      EXPECT_EQ(row.minimum, 0.0f) << row.type;
      EXPECT_EQ(row.maximum, 0.0f) << row.type;
      EXPECT_EQ(row.units, utVolts) << row.type;
    } else {
      EXPECT_LE(row.minimum, row.maximum) << row.type;
    }
  }
}

TEST(RangeTable, ValuesOutsideTheTableGiveTheEmptyRow) {
  for (LONG value : {-1L, 336L, 400L}) {
    const quendo::RangeRow& row = quendo::RangeRowOf(value);
    EXPECT_EQ(std::u16string(row.name), u"");
    EXPECT_EQ(row.minimum, 0.0f);
    EXPECT_EQ(row.maximum, 0.0f);
    EXPECT_EQ(row.units, utVolts);
  }
}

// ---- ranges made from the table ----

struct RowCase {
  RangeType type;
  const char* name;
  FLOAT minimum;
  FLOAT maximum;
  UnitType units;
};

const RowCase kRowCases[] = {
    {rtBipolar10, "-10.0 to 10.0V", -10.0f, 10.0f, utVolts},
    {rtUnipolar5, "0.0 to 5.0V", 0.0f, 5.0f, utVolts},
    {rtBipolar0_01, "-10.0 to 10.0mV", -0.01f, 0.01f, utVolts},
    {rtUnipolar0_00015625, "0.0 to 156.25uV", 0.0f, 0.00015625f, utVolts},
    {rtTypeK, "TypeK (-200 to 1260 C)", -200.0f, 1260.0f, utDegreesC},
    {rtTypeCJC, "CJC (-50 to 50 C)", -50.0f, 50.0f, utDegreesC},
    {rtBipolar20mA, "-20.0 to 20.0 mA", -0.02f, 0.02f, utAmps},
    {rt5B32_01, "5B32-01 4 to 20mA", 0.004f, 0.02f, utAmps},
    {rt5B30_01, "5B30-01 -10 to 10 mV", -0.01f, 0.01f, utVolts},
    {rt5B37_J_01, "5B37-J-01 -4.632 to 42.922mV", -0.004632f, 0.042922f, utVolts},
    {rt5B36_04, "5B36-04 0 to 10000 Ohms", 0.0f, 10000.0f, utOhms},
    {rt5B45_03, "5B45-03 0 to 2.5kHz", 0.0f, 2500.0f, utHz},
    {rt5B47_N_15, "5B47-N-15 -100 to 1300 C", -100.0f, 1300.0f, utDegreesC},
    {rtUserDefined, "User Defined Range", 0.0f, 10.0f, utVolts},
    {rtBipolar25, "", 0.0f, 0.0f, utVolts},
    {rtUnipolar20mA, "", 0.0f, 0.0f, utVolts},
    {static_cast<RangeType>(400), "", 0.0f, 0.0f, utVolts},
};

TEST_F(RangesTest, AddRangeOfTypeTakesNameLimitsAndUnitsFromTheTable) {
  for (const RowCase& expected : kRowCases) {
    SCOPED_TRACE(expected.type);
    const CComPtr<IRange> range = Add(expected.type);
    ASSERT_TRUE(range);
    FLOAT minimum = 1.0f, maximum = -1.0f;
    UnitType units = utUnknown;
    RangeType type = rtUnknown;
    ASSERT_EQ(range->get_Minimum(&minimum), S_OK);
    ASSERT_EQ(range->get_Maximum(&maximum), S_OK);
    ASSERT_EQ(range->get_Units(&units), S_OK);
    ASSERT_EQ(range->get_RangeType(&type), S_OK);
    EXPECT_EQ(NameOf(range), expected.name);
    EXPECT_EQ(minimum, expected.minimum);
    EXPECT_EQ(maximum, expected.maximum);
    EXPECT_EQ(units, expected.units);
    EXPECT_EQ(type, expected.type);
  }
  LONG count = 0;
  ASSERT_EQ(ranges_->get_Count(&count), S_OK);
  EXPECT_EQ(count, static_cast<LONG>(std::size(kRowCases)));
}

TEST_F(RangesTest, RangesAreNumberedInOrderAndBelongToTheChannel) {
  const CComPtr<IRange> first = Add(rtBipolar5);
  const CComPtr<IRange> second = Add(rtBipolar10);
  LONG index = 0;
  ASSERT_EQ(first->get_Index(&index), S_OK);
  EXPECT_EQ(index, 1);
  ASSERT_EQ(second->get_Index(&index), S_OK);
  EXPECT_EQ(index, 2);

  ObjectType type = otUnknown;
  ASSERT_EQ(first->get_ObjectType(&type), S_OK);
  EXPECT_EQ(type, otRange);
  CComPtr<IVyxBase> parent;
  ASSERT_EQ(first->get_Parent(&parent), S_OK);
  EXPECT_EQ(parent.As<IUnknown>().Get(), channel_->GetUnknown());
}

TEST_F(RangesTest, TheCollectionIsARangeCollection) {
  CComBSTR name;
  ASSERT_EQ(ranges_->get_Name(&name), S_OK);
  EXPECT_EQ(name.ToUtf8(), "Range Collection");
  CollectionType type = ctAcquisitions;
  ASSERT_EQ(ranges_->get_CollectionType(&type), S_OK);
  EXPECT_EQ(type, ctRanges);
}

TEST_F(RangesTest, AddRangeKeepsTheGivenAttributes) {
  CComPtr<IRange> range;
  ASSERT_EQ(ranges_->AddRange(-2.5f, 7.5f, utOhms, rtUserDefined, u"Own", &range), S_OK);
  EXPECT_EQ(NameOf(range), "Own");
  FLOAT minimum = 0.0f;
  ASSERT_EQ(range->get_Minimum(&minimum), S_OK);
  EXPECT_EQ(minimum, -2.5f);
  EXPECT_EQ(ranges_->AddRange(0.0f, 1.0f, utVolts, rtUserDefined, u"x", nullptr), VYX_E_NULL_POINTER);
  EXPECT_EQ(ranges_->Count(), 1);
}

// ---- lookups ----

TEST_F(RangesTest, ItemByTypeFindsTheFirstOfThatTypeAndReportsAMissingOne) {
  const CComPtr<IRange> five = Add(rtBipolar5);
  const CComPtr<IRange> ten = Add(rtBipolar10);
  Add(rtBipolar5);
  IRanges* typed = ranges_.Get();
  CComPtr<IRange> found;
  ASSERT_EQ(typed->get_ItemByType(rtBipolar5, &found), S_OK);
  EXPECT_EQ(found.Get(), five.Get());
  found.Release();
  ASSERT_EQ(typed->get_ItemByType(rtBipolar10, &found), S_OK);
  EXPECT_EQ(found.Get(), ten.Get());
  found.Release();

  EXPECT_EQ(typed->get_ItemByType(rtBipolar1, &found), static_cast<HRESULT>(0x80041401));
  EXPECT_FALSE(found);
  EXPECT_EQ(TakeErrorText(), expected_texts::StandardText(VYX_E_NAME_NOT_FOUND));
}

TEST_F(RangesTest, ItemByMaxSkipsUnipolarRangesAndTakesTheClosestMaximum) {
  const CComPtr<IRange> bipolar5 = Add(rtBipolar5);
  Add(rtUnipolar5);
  Add(rtBipolar10);
  CComPtr<IRange> found;
  ASSERT_EQ(ranges_->get_ItemByMax(4.0f, &found), S_OK);
  EXPECT_EQ(found.Get(), bipolar5.Get());
  found.Release();
  ASSERT_EQ(ranges_->get_ItemByMax(9.0f, &found), S_OK);
  EXPECT_EQ(NameOf(found), "-10.0 to 10.0V");
}

TEST_F(RangesTest, ItemByMaxKeepsTheEarlierOnATieAndFallsBackToTheFirst) {
  const CComPtr<IRange> unipolar = Add(rtUnipolar10);
  const CComPtr<IRange> bipolar5 = Add(rtBipolar5);
  Add(rtBipolar15);
  CComPtr<IRange> found;
  ASSERT_EQ(ranges_->get_ItemByMax(10.0f, &found), S_OK);  // 5 and 15 both 5 away
  EXPECT_EQ(found.Get(), bipolar5.Get());
  found.Release();
  ASSERT_EQ(ranges_->get_ItemByMax(5000.0f, &found), S_OK);  // nothing within 1000
  EXPECT_EQ(found.Get(), unipolar.Get());
}

TEST_F(RangesTest, ItemByMaxOnAnEmptyCollectionFails) {
  CComPtr<IRange> found;
  EXPECT_EQ(ranges_->get_ItemByMax(4.0f, &found), VYX_E_NAME_NOT_FOUND);
  EXPECT_FALSE(found);
  EXPECT_EQ(TakeErrorText(), "get_ItemByMax: The ranges collection is empty.");
}

TEST_F(RangesTest, UseAsSelectedRangeSelectsTheRangeOnItsChannel) {
  Add(rtBipolar5);
  const CComPtr<IRange> ten = Add(rtBipolar10);
  ASSERT_EQ(ten->UseAsSelectedRange(), S_OK);
  CComPtr<IRange> selected;
  ASSERT_EQ(channel_->get_SelectedRange(&selected), S_OK);
  EXPECT_EQ(selected.Get(), ten.Get());
}

// ---- failures ----

TEST_F(RangesTest, NullOutParametersAndAutoRange) {
  const CComPtr<IRange> range = Add(rtBipolar10);
  EXPECT_EQ(range->get_Minimum(nullptr), VYX_E_NULL_POINTER);
  EXPECT_EQ(range->get_Maximum(nullptr), VYX_E_NULL_POINTER);
  EXPECT_EQ(range->get_Units(nullptr), VYX_E_NULL_POINTER);
  EXPECT_EQ(range->get_RangeType(nullptr), VYX_E_NULL_POINTER);
  EXPECT_EQ(range->get_Index(nullptr), VYX_E_NULL_POINTER);
  EXPECT_EQ(TakeErrorText(), "");

  EXPECT_EQ(ranges_->AddRangeOfType(rtBipolar5, nullptr), VYX_E_NULL_POINTER);
  EXPECT_NE(TakeErrorText(), "");  // reported
  EXPECT_EQ(ranges_->Count(), 1);

  CComPtr<IRange> out;
  EXPECT_EQ(ranges_->get_AutoRange(0.0f, 1.0f, utVolts, &out), E_NOTIMPL);
  EXPECT_EQ(ranges_->put_AutoRange(0.0f, 1.0f, utVolts, range), E_NOTIMPL);
}

TEST(RangeWithoutChannel, UseAsSelectedRangeFailsWithoutAParent) {
  CComPtr<Ranges> ranges;
  ASSERT_EQ(CreateChild<Ranges>(nullptr, &ranges), S_OK);
  CComPtr<IRange> range;
  ASSERT_EQ(ranges->AddRangeOfType(rtBipolar10, &range), S_OK);
  EXPECT_EQ(range->UseAsSelectedRange(), VYX_E_NULL_POINTER);
}

}  // namespace
