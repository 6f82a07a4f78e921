// The scannable channel base: sampling intervals by device family, user
// scaling, units, hardware channel numbers, expansion bookkeeping and the
// channel's element in a saved acquisition.
#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "channels/scannable.h"
#include "channels/scanned_channels.h"
#include "channels/unit_conversion.h"
#include "channels_fakes.h"
#include "com/apartment.h"
#include "com/ccomvariant.h"
#include "com/testing/leak_check.h"
#include "module/server.h"
#include "persist/create_persist_node.h"
#include "persist/persist_io.h"
#include "persist/persist_keys.h"
#include "quendo/acquisition.h"
#include "quendo/config.h"
#include "quendo/system.h"

namespace channels_test {
namespace {

std::vector<std::string> IntervalNames(IScannable* channel) {
  CComPtr<ISamplingIntervals> intervals;
  EXPECT_EQ(channel->get_SupportedSamplingIntervals(&intervals), S_OK);
  LONG count = 0;
  EXPECT_EQ(intervals->get_Count(&count), S_OK);
  std::vector<std::string> names;
  for (LONG i = 1; i <= count; ++i) {
    CComPtr<ISamplingInterval> item;
    EXPECT_EQ(intervals->get_Item(i, &item), S_OK);
    CComBSTR name;
    EXPECT_EQ(item->get_Name(&name), S_OK);
    names.push_back(name.ToUtf8());
  }
  return names;
}

ChannelSamplingInterval IntervalOf(IScannable* channel) {
  ChannelSamplingInterval interval{};
  EXPECT_EQ(channel->get_SamplingInterval(&interval), S_OK);
  return interval;
}

std::string LabelOf(IScannable* channel) {
  CComBSTR label;
  EXPECT_EQ(channel->get_UnitsLabel(&label), S_OK);
  return label.ToUtf8();
}

struct FamilyCase {
  DeviceType device;
  ChannelSamplingInterval expectedDefault;
  std::vector<std::string> offered;
  ChannelSamplingInterval refused;
  const char* refusal;
};

class SamplingIntervalByFamily : public ::testing::TestWithParam<FamilyCase> {};

TEST_P(SamplingIntervalByFamily, DefaultOfferAndRefusal) {
  const FamilyCase& c = GetParam();
  ChannelTree tree(c.device);
  EXPECT_EQ(IntervalOf(tree.channel), c.expectedDefault);
  EXPECT_EQ(IntervalNames(tree.channel), c.offered);
  EXPECT_EQ(tree.channel->put_SamplingInterval(c.refused), VYX_E_NOT_SUPPORTED_BY_DEVICE);
  EXPECT_EQ(TakeErrorText(), c.refusal);
  EXPECT_EQ(IntervalOf(tree.channel), c.expectedDefault);
  // The current value is accepted again without any check.
  EXPECT_EQ(tree.channel->put_SamplingInterval(c.expectedDefault), S_OK);
}

INSTANTIATE_TEST_SUITE_P(
    Families, SamplingIntervalByFamily,
    ::testing::Values(
        FamilyCase{dtTremolux512, csi1us, {"1 us"}, csi10us, "Tremoluxs only support a sampling interval of 1 us."},
        // The bit shared with the Tremolux516E counts as a Tremolux unit.
        FamilyCase{dtPelmora112, csi1us, {"1 us"}, csi5us, "Tremoluxs only support a sampling interval of 1 us."},
        FamilyCase{dtOstrane2000, csi5us, {"5 us", "10 us"}, csi1us,
                   "This device only supports a sampling interval of 5us or 10us."},
        FamilyCase{dtTqm40, csi5us, {"5 us", "10 us"}, csi1us,
                   "This device only supports a sampling interval of 5us or 10us."},
        FamilyCase{dtPelmora100, csi10us, {"10 us"}, csi5us, "This device only supports a sampling rate of 10us."}));

TEST(SamplingInterval, Series2000AcceptsTenMicroseconds) {
  ChannelTree tree(dtOstrane2000);
  EXPECT_EQ(tree.channel->put_SamplingInterval(csi10us), S_OK);
  EXPECT_EQ(IntervalOf(tree.channel), csi10us);
}

TEST(SamplingInterval, ValuesOutsideTheThreeAreInvalid) {
  ChannelTree tree(dtOstrane2000);
  for (const LONG value : {LONG{csi1ms}, LONG{7}, LONG{-1}}) {
    EXPECT_EQ(tree.channel->put_SamplingInterval(static_cast<ChannelSamplingInterval>(value)), VYX_E_INVALID_VALUE);
    EXPECT_EQ(TakeErrorText(), "Invalid value of SamplingInterval property.");
  }
  EXPECT_EQ(IntervalOf(tree.channel), csi5us);
}

TEST(SamplingInterval, CollectionRefusesUnknownInterval) {
  ChannelTree tree(dtPelmora100);
  CComPtr<ISamplingIntervals> intervals;
  ASSERT_EQ(tree.channel->get_SupportedSamplingIntervals(&intervals), S_OK);
  EXPECT_EQ(intervals.As<_IIntSamplingIntervals>()->Add(csi1ms), VYX_E_INVALID_VALUE);
  EXPECT_EQ(TakeErrorText(), "Invalid value of SamplingInterval property.");
  LONG count = 0;
  EXPECT_EQ(intervals->get_Count(&count), S_OK);
  EXPECT_EQ(count, 1);
}

TEST(UserScaling, MZeroIsRefusedAndKeepsM) {
  ChannelTree tree(dtPelmora100);
  ASSERT_EQ(tree.channel->put_UserM(2.5f), S_OK);
  EXPECT_EQ(tree.channel->put_UserM(0.0f), VYX_E_OUT_OF_RANGE);
  EXPECT_EQ(static_cast<ULONG>(VYX_E_OUT_OF_RANGE), 0x80041004u);
  EXPECT_EQ(TakeErrorText(), "M cannot be zero -- disable UserScaling if this is desired.");
  FLOAT m = 0;
  EXPECT_EQ(tree.channel->get_UserM(&m), S_OK);
  EXPECT_EQ(m, 2.5f);
  EXPECT_EQ(tree.channel->put_UserM(2.5f), S_OK);
}

TEST(UserScaling, AppliesBothWaysOnlyWhenEnabled) {
  ChannelTree tree(dtPelmora100);
  VoltageChannel& channel = *tree.channel;
  ASSERT_EQ(channel.put_UserM(2.0f), S_OK);
  ASSERT_EQ(channel.put_UserB(1.0f), S_OK);
  FLOAT out = 0;
  EXPECT_EQ(channel.ConvertToUserScale(3.0f, &out), S_OK);
  EXPECT_EQ(out, 3.0f);
  ASSERT_EQ(channel.put_EnableUserScaling(VARIANT_TRUE), S_OK);
  EXPECT_EQ(channel.ConvertToUserScale(3.0f, &out), S_OK);
  EXPECT_EQ(out, 7.0f);
  EXPECT_EQ(channel.ConvertFromUserScale(7.0f, &out), S_OK);
  EXPECT_EQ(out, 3.0f);
  // Any nonzero value switches scaling on, and switching changes nothing else.
  ASSERT_EQ(channel.put_EnableUserScaling(static_cast<VARIANT_BOOL>(5)), S_OK);
  VARIANT_BOOL enabled = VARIANT_FALSE;
  EXPECT_EQ(channel.get_EnableUserScaling(&enabled), S_OK);
  EXPECT_EQ(enabled, VARIANT_TRUE);
  FLOAT m = 0;
  EXPECT_EQ(channel.get_UserM(&m), S_OK);
  EXPECT_EQ(m, 2.0f);
}

TEST(Units, LabelFollowsTheScalingState) {
  ChannelTree tree(dtPelmora100);
  EXPECT_EQ(LabelOf(tree.channel), "V");
  ASSERT_EQ(tree.channel->put_EnableUserScaling(VARIANT_TRUE), S_OK);
  EXPECT_EQ(LabelOf(tree.channel), "!!Forgot to set this!!");
  ASSERT_EQ(tree.channel->put_UnitsLabel(CComBSTR(u"psi")), S_OK);
  EXPECT_EQ(LabelOf(tree.channel), "psi");
  ASSERT_EQ(tree.channel->put_EnableUserScaling(VARIANT_FALSE), S_OK);
  EXPECT_EQ(LabelOf(tree.channel), "V");
}

TEST(Units, OnlySupportedUnitsCanBeSelected) {
  ChannelTree tree(dtPelmora100);
  EXPECT_EQ(tree.channel->put_EngrUnits(utDegreesC), VYX_E_INVALID_VALUE);
  EXPECT_EQ(TakeErrorText(), "Those units are not valid for this channel or mode.");
  UnitType units = utUnknown;
  EXPECT_EQ(tree.channel->get_EngrUnits(&units), S_OK);
  EXPECT_EQ(units, utVolts);

  CComPtr<ISupportedUnits> supported;
  ASSERT_EQ(tree.channel->get_SupportedUnits(&supported), S_OK);
  CComPtr<ISupportedUnit> millivolts;
  ASSERT_EQ(supported->get_ItemByType(utMillivolts, &millivolts), S_OK);
  CComBSTR name;
  EXPECT_EQ(millivolts->get_Name(&name), S_OK);
  EXPECT_EQ(name.ToUtf8(), "mV");
  EXPECT_EQ(millivolts->SetAsSelectedUnits(), S_OK);
  EXPECT_EQ(tree.channel->get_EngrUnits(&units), S_OK);
  EXPECT_EQ(units, utMillivolts);
  EXPECT_EQ(LabelOf(tree.channel), "mV");

  CComPtr<ISupportedUnit> missing;
  EXPECT_EQ(supported->get_ItemByType(utDegreesF, &missing), S_FALSE);
  EXPECT_EQ(missing.Get(), nullptr);
}

TEST(Units, BaseSeedsRawDataFirst) {
  ChannelTree tree(dtPelmora100);
  CComPtr<ISupportedUnits> supported;
  ASSERT_EQ(tree.channel->get_SupportedUnits(&supported), S_OK);
  CComPtr<ISupportedUnit> first;
  ASSERT_EQ(supported->get_Item(1, &first), S_OK);
  UnitType type = utUnknown;
  EXPECT_EQ(first->get_UnitType(&type), S_OK);
  EXPECT_EQ(type, utRawData);
}

struct ConversionCase {
  UnitType unit;
  FLOAT base;
  FLOAT delivered;
};

class UnitConversion : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(UnitConversion, ToTheUnitAndBack) {
  const ConversionCase& c = GetParam();
  FLOAT out = 0;
  ASSERT_TRUE(quendo::ConvertToUnit(c.unit, c.base, &out));
  EXPECT_FLOAT_EQ(out, c.delivered);
  ASSERT_TRUE(quendo::ConvertFromUnit(c.unit, c.delivered, &out));
  EXPECT_NEAR(out, c.base, 1e-4);
}

INSTANTIATE_TEST_SUITE_P(Table, UnitConversion,
                         ::testing::Values(ConversionCase{utDegreesF, 100.0f, 212.0f},
                                           ConversionCase{utDegreesK, 100.0f, 373.0f},
                                           ConversionCase{utDegreesR, 100.0f, 672.0f},
                                           ConversionCase{utDegreesC, -40.0f, -40.0f},
                                           ConversionCase{utMillivolts, 1.5f, 1500.0f},
                                           ConversionCase{utMilliamps, 0.02f, 20.0f},
                                           ConversionCase{utKHz, 2500.0f, 2.5f},
                                           ConversionCase{utOhms, 120.0f, 120.0f}));

TEST(UnitConversion, RawAndCountsHaveNone) {
  for (const UnitType unit : {utRawData, utCounts, utPattern, utUnknown}) {
    FLOAT out = 0;
    EXPECT_FALSE(quendo::ConvertToUnit(unit, 3.0f, &out));
    EXPECT_EQ(out, 3.0f);
    EXPECT_FALSE(quendo::ConvertFromUnit(unit, 3.0f, &out));
  }
}

struct VqxCase {
  DeviceType device;
  AnalogInputType type;
  DeviceBaseChannel baseChannel;
  DeviceModulePosition position;
  LONG expansionChannel;
  LONG channelNumber;
  LONG expected;
};

class HardwareChannel : public ::testing::TestWithParam<VqxCase> {};

TEST_P(HardwareChannel, FromTheExpansionsPlace) {
  const VqxCase& c = GetParam();
  ChannelTree tree(c.device, c.type, c.baseChannel, c.position, c.expansionChannel);
  ASSERT_EQ(tree.channel->put_ChannelNumber(c.channelNumber), S_OK);
  LONG channel = -1;
  EXPECT_EQ(tree.channel->FetchVqxChannel(&channel), S_OK);
  EXPECT_EQ(channel, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Places, HardwareChannel,
    ::testing::Values(VqxCase{dtOstrane2000, aitDirect, dbcVyxChannel3, dmpPosition0, 40, 5, 3},
                      VqxCase{dtOstrane2000, aitDirect, dbcVyxChannel0, dmpPosition0, 40, 5, 0},
                      VqxCase{dtTremolux512, aitDirect, dbcTremoluxChannel2, dmpPosition0, 40, 0, 2},
                      VqxCase{dtTremolux512, aitTqm10, dbcTremoluxExpansionPort, dmpPosition1, 40, 2, 18},
                      VqxCase{dtOstrane2000, aitPxm4, dbcVyxChannel3, dmpPosition2, 40, 5, 45}));

TEST(HardwareChannel, NoExpansionGivesZeroAndNoDevice) {
  CComPtr<VoltageChannel> channel;
  ASSERT_EQ(quendo::CreateChild<VoltageChannel>(nullptr, &channel), S_OK);
  LONG number = -1;
  EXPECT_EQ(channel->FetchVqxChannel(&number), S_OK);
  EXPECT_EQ(number, 0);
  DeviceType type = dtOstrane2000;
  EXPECT_EQ(channel->get_DeviceType(&type), S_OK);
  EXPECT_EQ(type, dtUnknown);
}

TEST(GainMultiplier, PowersOfTwoUpToSix) {
  ChannelTree tree(dtPelmora100);
  FLOAT multiplier = 0;
  tree.channel->gainCode = 6;
  EXPECT_EQ(tree.channel->FetchGainMultiplier(&multiplier), S_OK);
  EXPECT_EQ(multiplier, 64.0f);
  tree.channel->gainCode = 0;
  EXPECT_EQ(tree.channel->FetchGainMultiplier(&multiplier), S_OK);
  EXPECT_EQ(multiplier, 1.0f);
  tree.channel->gainCode = 7;
  EXPECT_EQ(tree.channel->FetchGainMultiplier(&multiplier), VYX_E_INVALID_VALUE);
}

TEST(GainMultiplier, TheEntryOfTheKindsTableOrARefusal) {
  constexpr FLOAT kFourPerGain[] = {1, 1, 1, 1, 2, 2, 2, 2, 4};
  const struct {
    std::span<const FLOAT> table;
    LONG code;
    bool known;
    FLOAT gain;
  } rows[] = {
      {quendo::PowerOfTwoGains(), 0, true, 1},  {quendo::PowerOfTwoGains(), 5, true, 32},
      {quendo::PowerOfTwoGains(), 8, false, 0}, {quendo::PowerOfTwoGains(), -1, false, 0},
      {kFourPerGain, 7, true, 2},               {kFourPerGain, 8, true, 4},
      {kFourPerGain, 9, false, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.code);
    FLOAT gain = -1;
    EXPECT_EQ(quendo::GainFromTable(row.table, row.code, &gain), row.known);
    EXPECT_EQ(gain, row.known ? row.gain : -1);
  }
}

TEST(NullOutParameters, AnswerNullPointerWithoutErrorInformation) {
  ChannelTree tree(dtPelmora100);
  IScannable* channel = tree.channel;
  EXPECT_EQ(channel->get_Scannable(nullptr), VYX_E_NULL_POINTER);
  EXPECT_EQ(channel->get_SamplingInterval(nullptr), VYX_E_NULL_POINTER);
  EXPECT_EQ(channel->get_UserM(nullptr), VYX_E_NULL_POINTER);
  EXPECT_EQ(channel->get_UnitsLabel(nullptr), VYX_E_NULL_POINTER);
  EXPECT_EQ(channel->get_SupportedUnits(nullptr), VYX_E_NULL_POINTER);
  EXPECT_EQ(channel->get_Starts(nullptr), VYX_E_NULL_POINTER);
  EXPECT_EQ(TakeErrorText(), "<none>");
}

TEST(ScannedChannels, CountsFiveAndTenMicrosecondChannels) {
  quendo::ScannedChannels list;
  LONG five = -1, ten = -1;
  EXPECT_EQ(list.CountSamplingIntervals(&five, &ten), S_OK);
  EXPECT_EQ(five, 0);
  EXPECT_EQ(ten, 0);
  ChannelTree a(dtOstrane2000), b(dtOstrane2000), c(dtOstrane2000);
  ASSERT_EQ(b.channel->put_SamplingInterval(csi10us), S_OK);
  ASSERT_EQ(list.Add(a.channel, 0), S_OK);
  ASSERT_EQ(list.Add(b.channel, 1), S_OK);
  ASSERT_EQ(list.Add(c.channel, 2), S_OK);
  EXPECT_EQ(list.CountSamplingIntervals(&five, &ten), S_OK);
  EXPECT_EQ(five, 2);
  EXPECT_EQ(ten, 1);
  EXPECT_EQ(list.Entries().back().position, 2);
  list.Clear();
  EXPECT_TRUE(list.Entries().empty());
}

// ---- scan-list membership ----

class AddToScanList : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    ASSERT_EQ(quendo::CreateSystemObject(IVyxSystem::iid, reinterpret_cast<void**>(&system_)), S_OK);
    ASSERT_EQ(system_->Add(&acq_), S_OK);
    CComPtr<IConfig> config;
    ASSERT_EQ(acq_->get_Config(&config), S_OK);
    ASSERT_EQ(config->get_ScanList(&scanList_), S_OK);
  }
  void TearDown() override {
    scanList_.Release();
    acq_.Release();
    system_.Release();
    CoUninitialize();
  }

  CComPtr<IVyxSystem> system_;
  CComPtr<IAcq> acq_;
  CComPtr<IScanList> scanList_;
};

TEST_F(AddToScanList, AppendsAfterTheLastEntry) {
  ChannelTree tree(dtOstrane2000, aitPxm4, dbcVyxChannel0, dmpPosition0, 0, acq_.As<IUnknown>());
  CComPtr<VoltageChannel> second;
  ASSERT_EQ(quendo::CreateChild<VoltageChannel>(tree.expansion->GetUnknown(), &second), S_OK);
  ASSERT_EQ(tree.channel->AddToScanList(), S_OK);
  ASSERT_EQ(second->AddToScanList(), S_OK);
  ASSERT_EQ(tree.channel->AddToScanList(), S_OK);
  LONG count = 0;
  EXPECT_EQ(scanList_->get_Count(&count), S_OK);
  ASSERT_EQ(count, 3);
  CComPtr<IScannable> last;
  ASSERT_EQ(scanList_->get_Item(3, &last), S_OK);
  EXPECT_TRUE(last.IsEqualObject(tree.channel->GetUnknown()));
  CComPtr<IScannable> middle;
  ASSERT_EQ(scanList_->get_Item(2, &middle), S_OK);
  EXPECT_TRUE(middle.IsEqualObject(second->GetUnknown()));
  EXPECT_EQ(tree.device->scanPositions, (std::vector<LONG>{0, 1, 2}));
  ASSERT_EQ(scanList_->RemoveAll(), S_OK);
}

TEST_F(AddToScanList, ChannelOutsideAnAcquisitionFails) {
  ChannelTree tree(dtOstrane2000);
  EXPECT_TRUE(FAILED(tree.channel->AddToScanList()));
  EXPECT_NE(TakeErrorText(), "<none>");
}

// ---- persistence ----

CComPtr<IUnknown> NewDocument(CComPtr<IQvnPersistNode>& top) {
  CComPtr<IUnknown> document;
  EXPECT_EQ(quendo::CreatePersistNode(&top), S_OK);
  EXPECT_EQ(top->Initialize(nullptr, CComBSTR(u"TopLevelNode")), S_OK);
  EXPECT_EQ(top->FetchTopLevelNode(&document), S_OK);
  return document;
}

TEST(Persistence, RoundTripKeepsTheChannelsSettings) {
  ChannelTree saved(dtOstrane2000);
  VoltageChannel& from = *saved.channel;
  ASSERT_EQ(from.put_SamplingInterval(csi10us), S_OK);
  ASSERT_EQ(from.put_EngrUnits(utMillivolts), S_OK);
  ASSERT_EQ(from.put_UserM(2.0f), S_OK);
  ASSERT_EQ(from.put_UserB(-0.5f), S_OK);
  ASSERT_EQ(from.put_UnitsLabel(CComBSTR(u"bar")), S_OK);
  ASSERT_EQ(from.put_Name(CComBSTR(u"Pressure")), S_OK);
  // Scaling stays off: the custom label must survive all the same.

  CComPtr<IQvnPersistNode> top, node;
  CComPtr<IUnknown> document = NewDocument(top);
  ASSERT_EQ(from.CreateOwnNode(document, &node), S_OK);
  CComVariant interval;
  EXPECT_EQ(quendo::ReadKeyProperty(node, quendo::pkSamplingInterval, VT_I4, &interval), S_OK);
  EXPECT_EQ(interval.lVal, csi10us);
  CComPtr<IQvnPersistNode> stops, starts;
  EXPECT_EQ(quendo::LoadKeyChild(node, quendo::pkStops, &stops), S_OK);
  EXPECT_EQ(quendo::LoadKeyChild(node, quendo::pkStarts, &starts), S_OK);
  EXPECT_TRUE(stops && starts);

  ChannelTree loaded(dtOstrane2000);
  VoltageChannel& to = *loaded.channel;
  ASSERT_EQ(to.ConsumeOwnNode(node), S_OK);
  EXPECT_EQ(IntervalOf(&to), csi10us);
  UnitType units = utUnknown;
  EXPECT_EQ(to.get_EngrUnits(&units), S_OK);
  EXPECT_EQ(units, utMillivolts);
  FLOAT m = 0, b = 0;
  EXPECT_EQ(to.get_UserM(&m), S_OK);
  EXPECT_EQ(to.get_UserB(&b), S_OK);
  EXPECT_EQ(m, 2.0f);
  EXPECT_EQ(b, -0.5f);
  EXPECT_EQ(LabelOf(&to), "mV");
  ASSERT_EQ(to.put_EnableUserScaling(VARIANT_TRUE), S_OK);
  EXPECT_EQ(LabelOf(&to), "bar");
  CComBSTR name;
  EXPECT_EQ(to.get_Name(&name), S_OK);
  EXPECT_EQ(name.ToUtf8(), "Pressure");
}

// A value the loading channel's setter refuses (an interval its device does
// not have) refuses the element, naming it.
TEST(Persistence, ValuesTheLoadingDeviceRefusesRefuseTheElement) {
  ChannelTree saved(dtTremolux512);
  ASSERT_EQ(saved.channel->put_EnableUserScaling(VARIANT_TRUE), S_OK);
  CComPtr<IQvnPersistNode> top, node;
  CComPtr<IUnknown> document = NewDocument(top);
  ASSERT_EQ(saved.channel->CreateOwnNode(document, &node), S_OK);

  ChannelTree loaded(dtPelmora100);
  EXPECT_EQ(loaded.channel->ConsumeOwnNode(node), VYX_E_INVALID_VALUE);
  EXPECT_EQ(TakeErrorText(),
            "The file cannot be loaded: element \"Scannable\" has SamplingInterval=\"0\", which is not a valid value.");
  ASSERT_EQ(quendo::WriteKeyProperty(node, quendo::pkSamplingInterval, CComVariant(static_cast<LONG>(csi10us))), S_OK);
  ASSERT_EQ(quendo::WriteKeyProperty(node, quendo::pkUserM, CComVariant(0.0f)), S_OK);
  EXPECT_EQ(loaded.channel->ConsumeOwnNode(node), VYX_E_INVALID_VALUE);
  EXPECT_EQ(TakeErrorText(), "The file cannot be loaded: element \"Scannable\" has UserM=\"0\", which is not a valid value.");
}

TEST(Persistence, ReadingSomethingThatIsNoNodeFails) {
  ChannelTree tree(dtPelmora100);
  EXPECT_EQ(tree.channel->ConsumeOwnNode(tree.device->GetUnknown()), E_NOINTERFACE);
  EXPECT_EQ(tree.channel->ConsumeOwnNode(nullptr), VYX_E_NULL_POINTER);
}

}  // namespace
}  // namespace channels_test
