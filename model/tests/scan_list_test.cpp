// The scan list: adding and removing items, the device table, the rate rule
// and its limits.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "acquisition_test_support.h"
#include "expected_texts.h"
#include "com/testing/leak_check.h"
#include "scan_list/arm_rules.h"
#include "scan_list/scan_rate_rule.h"
#include "scan_list_fakes.h"

namespace scan_list_test {
namespace {

using quendo::DeviceRates;
using quendo::DeviceTableEntry;

VARIANT At(LONG index) {
  VARIANT v{};
  v.vt = VT_I4;
  v.lVal = index;
  return v;
}

// The list's items as the channels they are.
std::vector<IUnknown*> ItemsOf(IScanList* list) {
  std::vector<IUnknown*> items;
  LONG count = 0;
  list->get_Count(&count);
  for (LONG i = 1; i <= count; ++i) {
    CComPtr<IScannable> item;
    list->get_Item(i, &item);
    items.push_back(item.As<IUnknown>().Get());  // the list keeps it alive
  }
  return items;
}

IUnknown* Id(FakeChannel* channel) { return channel->GetUnknown(); }

TEST(ScanListTest, DeviceTableFollowsEachDevicesFirstItem) {
  auto acq = MakeAcq();
  FakeDevice& one = acq->AddDevice(1);
  FakeDevice& two = acq->AddDevice(2);
  auto& a = acq->AddExpansion(one, 1, 1);
  auto& b = acq->AddExpansion(two, 1, 2);
  auto list = acq->List();
  ASSERT_EQ(list->Add(b.channels[0], Missing()), S_OK);
  ASSERT_EQ(list->Add(a.channels[0], Missing()), S_OK);
  ASSERT_EQ(list->Add(b.channels[1], Missing()), S_OK);

  const std::vector<DeviceTableEntry> table = acq->Scan().DeviceTable();
  ASSERT_EQ(table.size(), 2u);
  EXPECT_TRUE(table[0].device.Refers(two.GetUnknown()));
  EXPECT_EQ(table[0].count, 2);
  EXPECT_EQ(table[0].positions, (std::vector<LONG>{0, 2}));
  EXPECT_TRUE(table[1].device.Refers(one.GetUnknown()));
  EXPECT_EQ(table[1].count, 1);
  EXPECT_EQ(table[1].positions, (std::vector<LONG>{1}));
  // Each device heard its share of the list: an appended item is told to
  // its device alone, which is cleared only when it gets its entry.
  EXPECT_EQ(two.vector, (std::vector<LONG>{0, 2}));
  EXPECT_EQ(one.vector, (std::vector<LONG>{1}));
  EXPECT_EQ(two.clears, 1);
}

// Appending adds to the table built for the items before; after any other
// change (an insert, a removal that does not rebuild) the table is built
// again, so it always describes the list as it stands.
TEST(ScanListTest, AppendingAfterOtherChangesGivesTheWholeListsTable) {
  auto acq = MakeAcq();
  FakeDevice& one = acq->AddDevice(1);
  FakeDevice& two = acq->AddDevice(2);
  auto& a = acq->AddExpansion(one, 1, 2);
  auto& b = acq->AddExpansion(two, 1, 2);
  auto list = acq->List();
  ASSERT_EQ(list->Add(b.channels[0], Missing()), S_OK);
  ASSERT_EQ(list->Add(a.channels[0], Missing()), S_OK);
  ASSERT_EQ(list->Add(b.channels[1], At(1)), S_OK);  // [b1, b0, a0]
  ASSERT_EQ(list->RemoveByIndex(3), S_OK);           // [b1, b0], the table not yet rebuilt
  ASSERT_EQ(list->Add(a.channels[1], Missing()), S_OK);
  ASSERT_EQ(list->Add(b.channels[0], Missing()), S_OK);  // [b1, b0, a1, b0]

  const std::vector<DeviceTableEntry> table = acq->Scan().DeviceTable();
  ASSERT_EQ(table.size(), 2u);
  EXPECT_TRUE(table[0].device.Refers(two.GetUnknown()));
  EXPECT_EQ(table[0].count, 3);
  EXPECT_EQ(table[0].positions, (std::vector<LONG>{0, 1, 3}));
  EXPECT_TRUE(table[1].device.Refers(one.GetUnknown()));
  EXPECT_EQ(table[1].count, 1);
  EXPECT_EQ(table[1].positions, (std::vector<LONG>{2}));
  EXPECT_EQ(two.vector, (std::vector<LONG>{0, 1, 3}));
  EXPECT_EQ(one.vector, (std::vector<LONG>{2}));
}

TEST(ScanListTest, DevicesWithTheSameIndexAreStillTwoDevices) {
  // Two devices numbered alike (as after a removal renumbered one of them).
  auto acq = MakeAcq();
  auto& a = acq->AddExpansion(acq->AddDevice(1), 1, 1);
  auto& b = acq->AddExpansion(acq->AddDevice(1), 1, 1);
  auto list = acq->List();
  ASSERT_EQ(list->Add(a.channels[0], Missing()), S_OK);
  ASSERT_EQ(list->Add(b.channels[0], Missing()), S_OK);
  EXPECT_EQ(acq->Scan().DeviceTable().size(), 2u);

  // Removing one expansion leaves the other device's item of the same numbers.
  ASSERT_EQ(acq->Scan().RemoveExp(&a), S_OK);
  EXPECT_EQ(ItemsOf(list), (std::vector<IUnknown*>{Id(b.channels[0])}));
}

TEST(ScanListTest, InsertPositions) {
  struct Case {
    const char* name;
    VARIANT after;
    int expectedPosition;  // 0-based position of the new item among four
  };
  const VARIANT nan = [] {
    VARIANT v{};
    v.vt = VT_R8;
    v.dblVal = std::numeric_limits<double>::quiet_NaN();
    return v;
  }();
  VARIANT two{};
  two.vt = VT_R8;
  two.dblVal = 2.0;
  const Case cases[] = {
      {"1 puts it first", At(1), 0},
      {"3 makes it the third", At(3), 2},
      {"a real 2.0", two, 1},
      {"4 appends", At(4), 3},
      {"0 appends", At(0), 3},
      {"-1 appends", At(-1), 3},
      {"missing appends", Missing(), 3},
  };
  for (const Case& c : cases) {
    auto acq = MakeAcq();
    auto& e = acq->AddExpansion(acq->AddDevice(1), 1, 4);
    auto list = acq->List();
    for (int i = 0; i < 3; ++i) ASSERT_EQ(list->Add(e.channels[i], Missing()), S_OK);
    ASSERT_EQ(list->Add(e.channels[3], c.after), S_OK) << c.name;
    EXPECT_EQ(ItemsOf(list)[c.expectedPosition], Id(e.channels[3])) << c.name;
  }

  auto acq = MakeAcq();
  auto& e = acq->AddExpansion(acq->AddDevice(1), 1, 1);
  EXPECT_EQ(acq->List()->Add(e.channels[0], nan), VYX_E_INVALID_VALUE);
  EXPECT_EQ(TakeErrorText(), expected_texts::StandardText(VYX_E_INVALID_VALUE));
  LONG count = -1;
  acq->List()->get_Count(&count);
  EXPECT_EQ(count, 0);
}

TEST(ScanListTest, AddRefusesWhatCannotBeScanned) {
  auto acq = MakeAcq();
  auto other = MakeAcq();
  FakeDevice& device = acq->AddDevice(1);
  auto& output = acq->AddExpansion(device, 2, 1, otAO, otOutputChannel);
  CComPtr<FakeChannel> fixed;
  ASSERT_EQ(quendo::CreateChild<FakeChannel>(output.GetUnknown(), &fixed, otInputChannel, false), S_OK);
  CComPtr<FakeChannel> range;
  ASSERT_EQ(quendo::CreateChild<FakeChannel>(output.GetUnknown(), &range, otRange), S_OK);
  auto& foreign = other->AddExpansion(other->AddDevice(1), 1, 1);

  struct Case {
    const char* name;
    IVyxBase* object;
    HRESULT code;
    const char* text;
  };
  const Case cases[] = {
      {"a device", &device, E_NOTIMPL, "Not supported yet -- soon though..."},
      {"an analog output expansion", &output, VYX_E_INVALID_VALUE,
       "*You may not add items of this type to the scan list."},
      {"a range", range, VYX_E_INVALID_VALUE, "*You may not add items of this type to the scan list."},
      {"a channel that is not scannable", fixed, VYX_E_INVALID_VALUE,
       "You may not add items of this type to the scan list."},
      {"a channel of another acquisition", foreign.channels[0], VYX_E_INVALID_VALUE,
       "You may not add items of another acquisition to the scan list."},
      {"an expansion of another acquisition", &foreign, VYX_E_INVALID_VALUE,
       "You may not add items of another acquisition to the scan list."},
  };
  auto list = acq->List();
  for (const Case& c : cases) {
    EXPECT_EQ(list->Add(c.object, Missing()), c.code) << c.name;
    EXPECT_EQ(TakeErrorText(), c.text) << c.name;
  }
  LONG count = -1;
  list->get_Count(&count);
  EXPECT_EQ(count, 0);
  // An output channel is scannable.
  EXPECT_EQ(list->Add(output.channels[0], Missing()), S_OK);
}

TEST(ScanListTest, AddingAnExpansionAppendsAllItsChannels) {
  auto acq = MakeAcq();
  FakeDevice& device = acq->AddDevice(1);
  auto& first = acq->AddExpansion(device, 1, 1);
  auto& second = acq->AddExpansion(device, 2, 2);
  auto list = acq->List();
  ASSERT_EQ(list->Add(first.channels[0], Missing()), S_OK);
  ASSERT_EQ(list->Add(&second, At(1)), S_OK);
  EXPECT_EQ(ItemsOf(list),
            (std::vector<IUnknown*>{Id(first.channels[0]), Id(second.channels[0]), Id(second.channels[1])}));
}

TEST(ScanListTest, IsInScanListComparesIdentity) {
  auto acq = MakeAcq();
  auto other = MakeAcq();
  auto& e = acq->AddExpansion(acq->AddDevice(1), 1, 2);
  auto& foreign = other->AddExpansion(other->AddDevice(1), 1, 1);
  auto list = acq->List();
  ASSERT_EQ(list->Add(e.channels[0], Missing()), S_OK);
  ASSERT_EQ(list->Add(e.channels[0], Missing()), S_OK);

  const struct {
    FakeChannel* channel;
    VARIANT_BOOL found;
  } cases[] = {{e.channels[0], VARIANT_TRUE}, {e.channels[1], VARIANT_FALSE}, {foreign.channels[0], VARIANT_FALSE}};
  for (const auto& c : cases) {
    VARIANT_BOOL found = 7;
    EXPECT_EQ(list->IsInScanList(c.channel, &found), S_OK);
    EXPECT_EQ(found, c.found);
  }
  EXPECT_EQ(list->IsInScanList(e.channels[0], nullptr), VYX_E_NULL_POINTER);
}

TEST(ScanListTest, RemovingAnItemKeepsTheChannelsNumbers) {
  auto acq = MakeAcq();
  auto& e = acq->AddExpansion(acq->AddDevice(1), 1, 3);
  auto list = acq->List();
  for (auto& channel : e.channels) ASSERT_EQ(list->Add(channel, Missing()), S_OK);
  ASSERT_EQ(list->RemoveByIndex(1), S_OK);
  EXPECT_EQ(ItemsOf(list), (std::vector<IUnknown*>{Id(e.channels[1]), Id(e.channels[2])}));
  EXPECT_EQ(e.channels[1]->Id(), 2);
  EXPECT_EQ(e.channels[2]->Id(), 3);
}

TEST(ScanListTest, RemoveDeviceTakesItsScannedExpansionsOnly) {
  auto acq = MakeAcq();
  FakeDevice& one = acq->AddDevice(1);
  FakeDevice& two = acq->AddDevice(2);
  auto& input = acq->AddExpansion(one, 1, 1);
  auto& output = acq->AddExpansion(one, 1, 1, otAO, otOutputChannel);
  auto& counter = acq->AddExpansion(one, 2, 1, otCounter, otCounterChannel);
  auto& kept = acq->AddExpansion(two, 1, 1);
  auto list = acq->List();
  for (auto* channel :
       {input.channels[0].Get(), output.channels[0].Get(), kept.channels[0].Get(), counter.channels[0].Get()}) {
    ASSERT_EQ(list->Add(channel, Missing()), S_OK);
  }
  ASSERT_EQ(acq->Scan().RemoveDevice(&one), S_OK);
  EXPECT_EQ(ItemsOf(list), (std::vector<IUnknown*>{Id(output.channels[0]), Id(kept.channels[0])}));
}

TEST(ScanListTest, RemovingTheWatchedChannelsExpansionReselectsTheDefaults) {
  auto acq = MakeAcq();
  FakeDevice& device = acq->AddDevice(1);
  auto& watched = acq->AddExpansion(device, 1, 1);
  auto& other = acq->AddExpansion(device, 2, 1);
  auto list = acq->List();
  ASSERT_EQ(list->Add(watched.channels[0], Missing()), S_OK);
  ASSERT_EQ(list->Add(other.channels[0], Missing()), S_OK);
  CComPtr<IStop> levelStop;
  ASSERT_EQ(watched.channels[0]->stops->Add(sptLevelAbove, &levelStop), S_OK);
  ASSERT_EQ(levelStop->UseAsAcqStop(), S_OK);
  CComPtr<IStart> levelStart;
  ASSERT_EQ(other.channels[0]->starts->Add(sttLevelAbove, &levelStart), S_OK);
  ASSERT_EQ(levelStart->UseAsAcqStart(), S_OK);

  ASSERT_EQ(acq->Scan().RemoveExp(&watched), S_OK);
  CComPtr<IStop> stop;
  ASSERT_EQ(acq->config->get_SelectedStop(&stop), S_OK);
  StopType stopType = sptManual;
  stop->get_StopType(&stopType);
  EXPECT_EQ(stopType, sptScanCount);
  CComPtr<IStart> start;
  ASSERT_EQ(acq->config->get_SelectedStart(&start), S_OK);
  EXPECT_TRUE(start.IsEqualObject(levelStart)) << "a start of another expansion stays selected";
}

// ---- rates ----

TEST(ScanRateRuleTest, AgreedRate) {
  struct Case {
    const char* name;
    FLOAT desired;
    std::vector<DeviceRates> devices;
    FLOAT expected;
  };
  const Case cases[] = {
      {"no device", 100.0f, {}, 100.0f},
      {"every device runs at the rate", 1000.0f, {{1000, 1, 5000}, {1000, 10, 5000}}, 1000.0f},
      {"the devices agree on another rate", 1000.0f, {{1024, 1, 5000}, {1024, 10, 5000}}, 1024.0f},
      {"the devices disagree", 1000.0f, {{1000, 1, 5000}, {1024, 10, 5000}}, 1e10f},
      {"above the marker", 2e10f, {{1000, 1, 5000}}, 1e10f},
      {"above the marker, all run at it", 2e10f, {{2e10f, 1, 5000}, {2e10f, 1, 5000}}, 2e10f},
      {"below one device's minimum", 0.5f, {{1, 1, 5000}}, 1.0f},
      {"below the minima: raised to what every device accepts", 2.0f, {{3, 3, 5000}, {5, 5, 5000}}, 5.0f},
  };
  for (const Case& c : cases) EXPECT_EQ(quendo::AgreedScanRate(c.desired, c.devices), c.expected) << c.name;
}

TEST(ScanListTest, LimitsWithoutDevices) {
  auto acq = MakeAcq();
  FLOAT maximum = 0;
  FLOAT minimum = 0;
  EXPECT_EQ(acq->Scan().FetchMaxScanRate(&maximum), S_OK);
  EXPECT_EQ(acq->Scan().FetchMinScanRate(&minimum), S_OK);
  EXPECT_EQ(maximum, 1000000.0f);
  EXPECT_EQ(minimum, 2.3148148e-05f);
  EXPECT_EQ(acq->config->get_MaxScanRate(&maximum), S_OK);
  EXPECT_EQ(acq->config->get_MinScanRate(&minimum), S_OK);
  EXPECT_EQ(maximum, 1000000.0f);
  EXPECT_EQ(minimum, 2.3148148e-05f);
}

TEST(ScanListTest, TwoDevicesThatDisagreeGiveTheMarker) {
  auto acq = MakeAcq();
  FakeDevice& one = acq->AddDevice(1);
  FakeDevice& two = acq->AddDevice(2);
  one.actual = 1000.0f;
  two.actual = 1024.0f;
  one.minimum = 2.0f;
  two.maximum = 50000.0f;
  auto list = acq->List();
  ASSERT_EQ(list->Add(acq->AddExpansion(one, 1, 1).channels[0], Missing()), S_OK);
  ASSERT_EQ(list->Add(acq->AddExpansion(two, 1, 1).channels[0], Missing()), S_OK);
  FLOAT actual = 0;
  EXPECT_EQ(acq->Scan().SetScanRate(1000.0f, &actual), S_OK);
  EXPECT_EQ(actual, 1e10f);
  FLOAT rate = 0;
  EXPECT_EQ(acq->Scan().FetchMaxScanRate(&rate), S_OK);
  EXPECT_EQ(rate, 50000.0f);
  EXPECT_EQ(acq->Scan().FetchMinScanRate(&rate), S_OK);
  EXPECT_EQ(rate, 1.0f);
}

TEST(ScanListTest, ADeviceThatHasGoneIsNotAsked) {
  auto acq = MakeAcq();
  FakeDevice& kept = acq->AddDevice(1);
  kept.maximum = 500.0f;
  acq->AddDevice(2).maximum = 100.0f;
  auto list = acq->List();
  ASSERT_EQ(list->Add(acq->AddExpansion(kept, 1, 1).channels[0], Missing()), S_OK);
  ASSERT_EQ(list->Add(acq->AddExpansion(*acq->devices[1], 1, 1).channels[0], Missing()), S_OK);
  ASSERT_EQ(acq->Scan().DeviceTable().size(), 2u);
  // The device goes (its collection lets it go); its channel stays listed.
  acq->devices.pop_back();
  FLOAT rate = 0;
  EXPECT_EQ(acq->Scan().FetchMaxScanRate(&rate), S_OK);
  EXPECT_EQ(rate, 500.0f);
}

// A run over two devices triggers them one after the other: only starts that
// watch no channel, stops that end on a count or by hand, and no pre-start
// scans. A refusal leaves both devices unarmed.
TEST(ScanListTest, AnArmOverTwoDevicesRefusesWhatTheyCannotShare) {
  struct Case {
    const char* what;
    StartType start;
    StopType stop;
    LONG preStart;
    const char* text;
  };
  const Case cases[] = {
      {"a level start", sttLevelAbove, sptScanCount, 0,
       "For multiple-device acquisitions, the only valid start conditions are Immediate and Manual."},
      {"a level stop", sttImmediate, sptLevelAbove, 0,
       "For multiple-device acquisitions, the only valid Stop conditions are ScanCount and Manual."},
      {"pre-start scans", sttManual, sptScanCount, 10,
       "For multiple-device acquisitions, the PreStartScanCount must be zero."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto acq = MakeAcq();
    FakeDevice& first = acq->AddDevice(1);
    FakeDevice& second = acq->AddDevice(2);
    auto list = acq->List();
    ASSERT_EQ(list->Add(acq->AddExpansion(first, 1, 1).channels[0], Missing()), S_OK);
    ASSERT_EQ(list->Add(acq->AddExpansion(second, 1, 1).channels[0], Missing()), S_OK);
    CComPtr<IStart> start;
    ASSERT_EQ(acq->starts->Add(c.start, &start), S_OK);
    ASSERT_EQ(start->UseAsAcqStart(), S_OK) << TakeErrorText();
    CComPtr<IStop> stop;
    ASSERT_EQ(acq->stops->Add(c.stop, &stop), S_OK);
    ASSERT_EQ(stop->UseAsAcqStop(), S_OK) << TakeErrorText();
    ASSERT_EQ(acq->config->put_PreStartScanCount(c.preStart), S_OK) << TakeErrorText();

    EXPECT_EQ(acq->Scan().ArmDevices(VARIANT_FALSE), VYX_E_SETUP_FAILED);
    const acquisition_test::ReportedError error = acquisition_test::TakeError();
    EXPECT_EQ(error.description, c.text);
    EXPECT_EQ(error.interfaceId, IAcq::iid);
    EXPECT_EQ(first.state, asIdle);
    EXPECT_EQ(second.state, asIdle);
    EXPECT_FALSE(acq->Scan().IsArmed());
  }
}

TEST(ScanListTest, NothingIsRebuiltWhileArmed) {
  auto acq = MakeAcq();
  FakeDevice& device = acq->AddDevice(1);
  device.actual = 2500.0f;
  auto& e = acq->AddExpansion(device, 1, 2);
  auto list = acq->List();
  ASSERT_EQ(list->Add(e.channels[0], Missing()), S_OK);
  ASSERT_EQ(acq->Scan().ArmDevices(VARIANT_TRUE), S_OK);
  const int clears = device.clears;
  const int rateQuestions = device.rateQuestions;

  // The run's rate is the one agreed at the arm, answered without asking the devices.
  FLOAT rate = 0;
  EXPECT_EQ(acq->config->get_ScanRate(&rate), S_OK);
  EXPECT_EQ(rate, 2500.0f);
  EXPECT_EQ(acq->Scan().SetScanRate(100.0f, &rate), S_OK);
  EXPECT_EQ(rate, 2500.0f);
  EXPECT_EQ(device.rateQuestions, rateQuestions);

  const struct {
    const char* name;
    std::function<HRESULT()> call;
  } calls[] = {
      {"FetchMaxScanRate", [&] { return acq->Scan().FetchMaxScanRate(&rate); }},
      {"MinScanRate", [&] { return acq->config->get_MinScanRate(&rate); }},
      {"Add", [&] { return list->Add(e.channels[1], Missing()); }},
      {"RemoveExp", [&] { return acq->Scan().RemoveExp(&e); }},
  };
  for (const auto& c : calls) {
    EXPECT_EQ(c.call(), VYX_E_ARMED) << c.name;
    EXPECT_EQ(TakeErrorText(), expected_texts::StandardText(VYX_E_ARMED)) << c.name;
  }
  EXPECT_EQ(device.clears, clears);

  ASSERT_EQ(acq->Scan().DisarmDevices(), S_OK);
  ASSERT_EQ(acq->Scan().UnsubscribeToDevices(), S_OK);
  EXPECT_EQ(acq->config->get_ScanRate(&rate), S_OK);
}

}  // namespace
}  // namespace scan_list_test

namespace scan_list_test {
namespace {

TEST(ArmRulesTest, PreStartScansNeedASoftwareStart) {
  auto acq = MakeAcq();
  ASSERT_EQ(acq->config->put_PreStartScanCount(10), S_OK);
  EXPECT_EQ(quendo::CheckPreStartRules(acq->config, CLSID_Fake, IDevice::iid), VYX_E_INVALID_START);
  EXPECT_EQ(TakeErrorText(),
            "Invalid start condition.  When collecting pre-start scans, Immediate is not a valid start condition.");
  CComPtr<IStart> manualStart;
  ASSERT_EQ(acq->starts->get_ItemByType(sttManual, &manualStart), S_OK);
  ASSERT_EQ(manualStart->UseAsAcqStart(), S_OK);
  EXPECT_EQ(quendo::CheckPreStartRules(acq->config, CLSID_Fake, IDevice::iid), S_OK);
  ASSERT_EQ(acq->config->put_PreStartScanCount(0), S_OK);
  CComPtr<IStart> immediate;
  ASSERT_EQ(acq->starts->get_ItemByType(sttImmediate, &immediate), S_OK);
  ASSERT_EQ(immediate->UseAsAcqStart(), S_OK);
  EXPECT_EQ(quendo::CheckPreStartRules(acq->config, CLSID_Fake, IDevice::iid), S_OK);  // no pre-start scans
}

}  // namespace
}  // namespace scan_list_test
