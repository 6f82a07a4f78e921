// Counters on the whole road of the default simulated machine: the
// Ostrane/2000 board's counters driven directly from their channels and
// scanned with the analog inputs, through libvorq and the board's driver.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "acquisition_test_support.h"
#include "channels/device_expansion_ops.h"
#include "com/safe_array.h"
#include "devices_road_fixture.h"
#include "quendo/conditions.h"
#include "quendo/counters_timers.h"
#include "quendo/scan_list.h"

namespace devices_test {
namespace {

class CounterRoadTest : public BoardRoadTest {
 protected:
  void SetUp() override {
    BoardRoadTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(device_->get_Counters(&counters_), S_OK);
    for (unsigned n = 0; n < 4; ++n) Board().setCounterInput(n, 0);
    ASSERT_EQ(config_->put_ScanRate(100.0f), S_OK);
    ASSERT_EQ(config_->put_ScanCount(10), S_OK);
    CComPtr<IStarts> starts;
    ASSERT_EQ(acq_->get_Starts(&starts), S_OK);
    CComPtr<IStart> immediate;
    ASSERT_EQ(starts->get_ItemByType(sttImmediate, &immediate), S_OK);
    ASSERT_EQ(immediate->UseAsAcqStart(), S_OK);
  }
  void TearDown() override {
    for (unsigned n = 0; n < 4; ++n) Board().setCounterClock(n, 0);
    BoardRoadTest::TearDown();
  }
  void ReleaseDevices() override {
    counters_.Release();
    BoardRoadTest::ReleaseDevices();
  }

  CComPtr<ICounterChannel> AddCounter(DeviceCounterType type, DeviceCounterPosition position) {
    CComPtr<ICounter> counter;
    EXPECT_EQ(counters_->Add(type, position, &counter), S_OK) << TakeErrorText();
    if (!counter) return {};
    CComPtr<ICounterChannels> channels;
    EXPECT_EQ(counter->get_Channels(&channels), S_OK);
    CComPtr<ICounterChannel> channel;
    EXPECT_EQ(channels->get_Item(1, &channel), S_OK);
    return channel;
  }

  // Arms, runs the configured scans to the end and returns them, scan after scan.
  std::vector<float> Run(LONG items) {
    EXPECT_EQ(acq_->Arm(), S_OK) << TakeErrorText();
    EXPECT_TRUE(WaitFor([&] { return Ended() && Available() == 10; }));
    EXPECT_EQ(Completion(), acsComplete);
    com::SafeArray data;
    LONG returned = 0;
    EXPECT_EQ(store_->FetchData(&data, CComVariant(10), &returned), S_OK) << TakeErrorText();
    EXPECT_EQ(returned, 10);
    auto values = data.Access<float>();
    EXPECT_EQ(values.size(), static_cast<std::size_t>(10 * items));
    return {values.begin(), values.end()};
  }

  // Every scan there is, after the run has ended; `armed` runs once it is armed.
  std::vector<float> RunToItsStop(LONG items, const std::function<void()>& armed) {
    EXPECT_EQ(acq_->Arm(), S_OK) << TakeErrorText();
    armed();
    EXPECT_TRUE(WaitFor([&] { return Ended(); }));
    EXPECT_EQ(Completion(), acsComplete);
    const LONG scans = Available();
    com::SafeArray data;
    LONG returned = 0;
    EXPECT_EQ(store_->FetchData(&data, CComVariant(scans), &returned), S_OK) << TakeErrorText();
    EXPECT_EQ(returned, scans);
    auto values = data.Access<float>();
    EXPECT_EQ(values.size(), static_cast<std::size_t>(scans * items));
    return {values.begin(), values.end()};
  }

  CComPtr<ICounters> counters_;
};

TEST_F(CounterRoadTest, StartSendsItsOptionsInOrderAndPulsesReadBack) {
  const CComPtr<ICounterChannel> channel = AddCounter(dctDirect16bit, dcpCounter1);
  ASSERT_TRUE(channel);
  CComBSTR name;
  ASSERT_EQ(channel->get_Name(&name), S_OK);
  EXPECT_EQ(name.View(), u"16 bit Direct Counter Input");

  ASSERT_EQ(channel->Reset(), S_OK) << TakeErrorText();
  ASSERT_EQ(channel->Start(), S_OK) << TakeErrorText();
  // Edge (0x2005), pair mode (0x2001: counters 1 and 3), mode (0x2002), run
  // (0x2003): each reprograms its counters after the pair's cascade word.
  const std::vector<std::uint16_t> expected = {0x60, 0x8C, 0x60, 0x8C, 0x60, 0xAC, 0x60, 0x88, 0x60, 0x89};
  const std::vector<std::uint16_t> history = Board().counterTimerControlHistory();
  ASSERT_GE(history.size(), expected.size());
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), history.end() - expected.size()));

  Board().pulseCounter(1, 7);
  FLOAT value = -1.0f;
  ASSERT_EQ(channel->Read(&value), S_OK) << TakeErrorText();
  EXPECT_EQ(value, 7.0f);
  ASSERT_EQ(channel->get_Value(&value), S_OK);
  EXPECT_EQ(value, 0.0f);  // Read leaves Value alone

  ASSERT_EQ(channel->Stop(), S_OK) << TakeErrorText();
  Board().pulseCounter(1, 3);  // a stopped counter does not count them
  ASSERT_EQ(channel->Update(), S_OK) << TakeErrorText();
  ASSERT_EQ(channel->get_Value(&value), S_OK);
  EXPECT_EQ(value, 7.0f);

  // Only Totalize may be started; the refusal comes after the first options.
  ASSERT_EQ(channel->put_Mode(cmPulseCount), S_OK);
  EXPECT_EQ(channel->Start(), VYX_E_INVALID_VALUE);
  EXPECT_EQ(TakeErrorText(), "Invalid counter mode -- only Totalize mode amy be used with asynchronous counter methods.");
}

TEST_F(CounterRoadTest, AThirtyTwoBitCounterScansItsTwoHalves) {
  const CComPtr<ICounterChannel> channel = AddCounter(dctDirect32bit, dcpCounter0);
  ASSERT_TRUE(channel);
  ASSERT_EQ(channel->AddToScanList(), S_OK) << TakeErrorText();
  Board().setCounterInput(0, 0xFFFF);
  Board().setCounterInput(2, 1);
  const std::vector<float> rows = Run(3);
  for (std::size_t k = 0; k < 10; ++k) EXPECT_EQ(rows[3 * k + 2], 131071.0f) << "scan " << k;

  // The counter's share of the hardware scan list: low then high counter.
  CComPtr<ICounter> counter;
  ASSERT_EQ(counters_->get_Item(1, &counter), S_OK);
  CComPtr<quendo::_IIntExpansionScans> scans;
  ASSERT_EQ(counter->QueryInterface(quendo::_IIntExpansionScans::iid, reinterpret_cast<void**>(&scans)), S_OK);
  std::vector<DWORD> channels, gains, flags;
  ASSERT_EQ(scans->BuildScanArrays(-1, false, channels, gains, flags), S_OK);
  EXPECT_EQ(channels, (std::vector<DWORD>{0, 2}));
  EXPECT_EQ(gains, (std::vector<DWORD>{0, 0}));
  EXPECT_EQ(flags, (std::vector<DWORD>{0x401 + 0x40000, 0x801 + 0x40000}));
}

// A steady pulse train reads as its rate (PulseRate) or as the pulses of one
// scan (PulseCount) in every scan after the first, which counts from the arm.
TEST_F(CounterRoadTest, PulseRateAndPulseCountReadWhatEachScanCounted) {
  const struct {
    const char* name;
    DeviceCounterType type;
    DeviceCounterPosition position;
    CounterMode mode;
    UnitType units;
    std::int64_t period;  // 100-ns ticks
    float expected;
  } cases[] = {
      {"16-bit rate", dctDirect16bit, dcpCounter3, cmPulseRate, utHz, 20'000, 500.0f},
      {"16-bit rate in kHz", dctDirect16bit, dcpCounter3, cmPulseRate, utKHz, 20'000, 0.5f},
      {"16-bit count", dctDirect16bit, dcpCounter3, cmPulseCount, utCounts, 20'000, 5.0f},
      {"32-bit rate", dctDirect32bit, dcpCounter0, cmPulseRate, utHz, 400, 25'000.0f},
      {"32-bit count", dctDirect32bit, dcpCounter0, cmPulseCount, utCounts, 400, 250.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const CComPtr<ICounterChannel> channel = AddCounter(c.type, c.position);
    ASSERT_TRUE(channel);
    ASSERT_EQ(channel->put_Mode(c.mode), S_OK);
    ASSERT_EQ(channel->put_EngrUnits(c.units), S_OK) << TakeErrorText();
    ASSERT_EQ(channel->AddToScanList(), S_OK) << TakeErrorText();
    const auto input = static_cast<unsigned>(c.position);
    Board().setCounterClock(input, c.period);
    const std::vector<float> rows = Run(3);
    Board().setCounterClock(input, 0);
    for (std::size_t k = 1; k < 10; ++k) EXPECT_EQ(rows[3 * k + 2], c.expected) << "scan " << k;
    ASSERT_EQ(counters_->RemoveAll(), S_OK) << TakeErrorText();
  }
}

// The board offers 5 and 10 us; at each of them both counter kinds scan,
// the 10-us entries marked for the longer settling.
TEST_F(CounterRoadTest, CountersScanAtEverySamplingIntervalTheBoardOffers) {
  const CComPtr<ICounterChannel> wide = AddCounter(dctDirect32bit, dcpCounter0);
  const CComPtr<ICounterChannel> narrow = AddCounter(dctDirect16bit, dcpCounter1);
  ASSERT_TRUE(wide && narrow);
  ASSERT_EQ(wide->AddToScanList(), S_OK) << TakeErrorText();
  ASSERT_EQ(narrow->AddToScanList(), S_OK) << TakeErrorText();
  Board().setCounterInput(0, 0xFFFF);
  Board().setCounterInput(2, 1);
  Board().setCounterInput(1, 1234);
  CComPtr<ISamplingIntervals> offered;
  ASSERT_EQ(narrow->get_SupportedSamplingIntervals(&offered), S_OK);
  LONG count = 0;
  ASSERT_EQ(offered->get_Count(&count), S_OK);
  ASSERT_EQ(count, 2);
  for (LONG i = 1; i <= count; ++i) {
    CComPtr<ISamplingInterval> item;
    ASSERT_EQ(offered->get_Item(i, &item), S_OK);
    ChannelSamplingInterval interval = csi1us;
    ASSERT_EQ(item->get_SamplingInterval(&interval), S_OK);
    SCOPED_TRACE(interval);
    for (ICounterChannel* channel : {wide.Get(), narrow.Get()})
      ASSERT_EQ(channel->put_SamplingInterval(interval), S_OK) << TakeErrorText();
    const DWORD settling = interval == csi10us ? 0x800100 : 0;
    CComPtr<quendo::_IIntExpansionScans> scans;
    std::vector<DWORD> channels, gains, flags;
    CComPtr<ICounter> counter;
    ASSERT_EQ(counters_->get_Item(1, &counter), S_OK);
    ASSERT_EQ(counter->QueryInterface(quendo::_IIntExpansionScans::iid, reinterpret_cast<void**>(&scans)), S_OK);
    ASSERT_EQ(scans->BuildScanArrays(-1, false, channels, gains, flags), S_OK);
    EXPECT_EQ(flags, (std::vector<DWORD>{0x401 + settling + 0x40000, 0x801 + settling + 0x40000}));

    const std::vector<float> rows = Run(4);
    for (std::size_t k = 0; k < 10; ++k) {
      EXPECT_NEAR(rows[4 * k], 2.5f, kBipolarCount) << "scan " << k;
      EXPECT_EQ(rows[4 * k + 2], 131071.0f) << "scan " << k;
      EXPECT_EQ(rows[4 * k + 3], 1234.0f) << "scan " << k;
    }
  }
}

// A start or a stop watching a counter channel: the first count above the
// level begins the run (which then takes its ten scans) or is its last scan.
TEST_F(CounterRoadTest, ACountAboveItsLevelStartsOrStopsTheRun) {
  const CComPtr<ICounterChannel> channel = AddCounter(dctDirect16bit, dcpCounter1);
  ASSERT_TRUE(channel);
  ASSERT_EQ(channel->AddToScanList(), S_OK) << TakeErrorText();
  CComPtr<IStarts> acqStarts, channelStarts;
  CComPtr<IStops> acqStops, channelStops;
  ASSERT_EQ(acq_->get_Starts(&acqStarts), S_OK);
  ASSERT_EQ(acq_->get_Stops(&acqStops), S_OK);
  ASSERT_EQ(channel->get_Starts(&channelStarts), S_OK);
  ASSERT_EQ(channel->get_Stops(&channelStops), S_OK);
  CComPtr<IStart> immediate, countStart;
  CComPtr<IStop> scanCount, countStop;
  ASSERT_EQ(acqStarts->get_ItemByType(sttImmediate, &immediate), S_OK);
  ASSERT_EQ(acqStops->get_ItemByType(sptScanCount, &scanCount), S_OK);
  ASSERT_EQ(channelStarts->get_ItemByType(sttLevelAbove, &countStart), S_OK);
  ASSERT_EQ(channelStops->get_ItemByType(sptLevelAbove, &countStop), S_OK);
  ASSERT_EQ(countStart.As<IStartLevelAbove>()->put_Level(1004.0f), S_OK);
  ASSERT_EQ(countStop.As<IStopLevelAbove>()->put_Level(1004.0f), S_OK);
  const struct {
    const char* name;
    IStart* start;
    IStop* stop;
  } cases[] = {{"count start", countStart.Get(), scanCount.Get()}, {"count stop", immediate.Get(), countStop.Get()}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(c.start->UseAsAcqStart(), S_OK) << TakeErrorText();
    ASSERT_EQ(c.stop->UseAsAcqStop(), S_OK) << TakeErrorText();
    Board().setCounterInput(1, 1000);
    // Counting begins once the run is armed: one pulse per 10-ms scan.
    const std::vector<float> rows = RunToItsStop(3, [&] { Board().setCounterClock(1, 100'000); });
    Board().setCounterClock(1, 0);
    ASSERT_GE(rows.size(), 6u);
    const std::size_t scans = rows.size() / 3;
    if (c.start == countStart.Get()) {
      EXPECT_EQ(scans, 10u);
      EXPECT_EQ(rows[2], 1005.0f);
      EXPECT_EQ(rows[3 * 9 + 2], 1014.0f);
    } else {
      EXPECT_EQ(rows[3 * (scans - 2) + 2], 1004.0f);
      EXPECT_EQ(rows[3 * (scans - 1) + 2], 1005.0f);
    }
    for (std::size_t k = 0; k < scans; ++k) {
      EXPECT_NEAR(rows[3 * k + 1], 7.5f, kUnipolarCount) << "scan " << k;
      if (k > 0) {
        EXPECT_LE(rows[3 * k + 2] - rows[3 * (k - 1) + 2], 1.0f) << "scan " << k;
        EXPECT_GE(rows[3 * k + 2], rows[3 * (k - 1) + 2]) << "scan " << k;
      }
    }
  }
}

TEST_F(CounterRoadTest, ACounterColumnCarriesTheCountsBesideTheAnalogInputs) {
  const CComPtr<ICounterChannel> channel = AddCounter(dctDirect16bit, dcpCounter1);
  ASSERT_TRUE(channel);
  ASSERT_EQ(channel->AddToScanList(), S_OK) << TakeErrorText();
  Board().setCounterInput(1, 1000);
  Board().setCounterClock(1, 100'000);  // one pulse per 10-ms scan
  const std::vector<float> rows = Run(3);
  for (std::size_t k = 0; k < 10; ++k) {
    EXPECT_NEAR(rows[3 * k], 2.5f, kBipolarCount) << "scan " << k;
    EXPECT_NEAR(rows[3 * k + 1], 7.5f, kUnipolarCount) << "scan " << k;
    EXPECT_GE(rows[3 * k + 2], 1000.0f) << "scan " << k;
    if (k > 0) {
      EXPECT_EQ(rows[3 * k + 2] - rows[3 * (k - 1) + 2], 1.0f) << "scan " << k;
    }
  }
}

TEST_F(CounterRoadTest, SavedCountersLoadWithTheirSettingsAndRunTheSame) {
  const CComPtr<ICounterChannel> total = AddCounter(dctDirect32bit, dcpCounter0);
  const CComPtr<ICounterChannel> rate = AddCounter(dctDirect16bit, dcpCounter1);
  ASSERT_TRUE(total && rate);
  ASSERT_EQ(total->AddToScanList(), S_OK) << TakeErrorText();
  ASSERT_EQ(rate->AddToScanList(), S_OK) << TakeErrorText();
  ASSERT_EQ(rate->put_Mode(cmPulseRate), S_OK);
  ASSERT_EQ(rate->put_EngrUnits(utKHz), S_OK) << TakeErrorText();
  ASSERT_EQ(rate->put_RisingEdge(VARIANT_FALSE), S_OK);
  Board().setCounterInput(0, 0xFFFF);
  Board().setCounterInput(2, 1);
  Board().setCounterInput(1, 5);
  ASSERT_EQ(rate->Update(), S_OK) << TakeErrorText();
  Board().setCounterClock(1, 20'000);  // 500 Hz
  // The scans after the first, which counts from the arm.
  const auto steady = [](const std::vector<float>& rows) { return std::vector<float>(rows.begin() + 4, rows.end()); };
  const std::vector<float> before = steady(Run(4));
  EXPECT_EQ(before[2], 131071.0f);
  EXPECT_EQ(before[3], 0.5f);

  const CComBSTR file = CComBSTR::FromUtf8((folder_ / "counters.xml").string());
  ASSERT_EQ(system_->SaveAcq(1, file), S_OK) << TakeErrorText();
  ReleaseDevices();
  config_.Release();
  store_.Release();
  ASSERT_EQ(system_->RemoveByIndex(1), S_OK);
  acq_.Release();

  ASSERT_EQ(system_->LoadAcq(file, &acq_), S_OK) << TakeErrorText();
  ASSERT_EQ(acq_->get_Config(&config_), S_OK);
  ASSERT_EQ(acq_->get_DataStore(&store_), S_OK);
  CComPtr<IDevices> devices;
  ASSERT_EQ(acq_->get_Devices(&devices), S_OK);
  ASSERT_EQ(devices->get_Item(1, &device_), S_OK);
  ASSERT_EQ(device_->get_Counters(&counters_), S_OK);
  LONG count = 0;
  ASSERT_EQ(counters_->get_Count(&count), S_OK);
  ASSERT_EQ(count, 2);
  CComPtr<ICounter> wide;
  CComPtr<ICounter> narrow;
  ASSERT_EQ(counters_->get_Item(1, &wide), S_OK);
  ASSERT_EQ(counters_->get_Item(2, &narrow), S_OK);
  DeviceCounterType type = dctUnknown;
  DeviceCounterPosition position = dcpCounter3;
  ASSERT_EQ(wide->get_CounterType(&type), S_OK);
  ASSERT_EQ(wide->get_CounterPosition(&position), S_OK);
  EXPECT_EQ(type, dctDirect32bit);
  EXPECT_EQ(position, dcpCounter0);
  ASSERT_EQ(narrow->get_CounterType(&type), S_OK);
  ASSERT_EQ(narrow->get_CounterPosition(&position), S_OK);
  EXPECT_EQ(type, dctDirect16bit);
  EXPECT_EQ(position, dcpCounter1);
  CComPtr<ICounterChannels> channels;
  ASSERT_EQ(narrow->get_Channels(&channels), S_OK);
  CComPtr<ICounterChannel> loaded;
  ASSERT_EQ(channels->get_Item(1, &loaded), S_OK);
  CounterMode mode = cmTotalize;
  VARIANT_BOOL rising = VARIANT_TRUE;
  FLOAT value = 0.0f;
  ASSERT_EQ(loaded->get_Mode(&mode), S_OK);
  ASSERT_EQ(loaded->get_RisingEdge(&rising), S_OK);
  ASSERT_EQ(loaded->get_Value(&value), S_OK);
  EXPECT_EQ(mode, cmPulseRate);
  UnitType units = utUnknown;
  ASSERT_EQ(loaded->get_EngrUnits(&units), S_OK);
  EXPECT_EQ(units, utKHz);  // the units come back after the mode that allows them
  EXPECT_EQ(rising, VARIANT_FALSE);
  EXPECT_EQ(value, 5.0f);

  EXPECT_EQ(steady(Run(4)), before);
}

TEST_F(CounterRoadTest, RemovalChecksTheIndexAndTakesTheChannelOutOfTheScanList) {
  const CComPtr<ICounterChannel> channel = AddCounter(dctDirect16bit, dcpCounter2);
  ASSERT_TRUE(channel);
  ASSERT_EQ(channel->AddToScanList(), S_OK) << TakeErrorText();
  CComPtr<IScanList> list;
  ASSERT_EQ(config_->get_ScanList(&list), S_OK);
  for (LONG index : {0L, 2L}) {
    EXPECT_EQ(counters_->RemoveByIndex(index), VYX_E_INDEX_OUT_OF_RANGE) << index;
    TakeErrorText();
  }
  LONG entries = 0;
  ASSERT_EQ(list->get_Count(&entries), S_OK);
  EXPECT_EQ(entries, 3);
  ASSERT_EQ(counters_->RemoveByIndex(1), S_OK) << TakeErrorText();
  ASSERT_EQ(list->get_Count(&entries), S_OK);
  EXPECT_EQ(entries, 2);
  // The position is offered again.
  EXPECT_TRUE(AddCounter(dctDirect16bit, dcpCounter2));
}

TEST_F(CounterRoadTest, ACounterReportsItsChannelsRefusalToJoinTheScanList) {
  CComPtr<ICounter> counter;
  ASSERT_EQ(counters_->Add(dctDirect16bit, dcpCounter0, &counter), S_OK) << TakeErrorText();
  CComPtr<IStarts> starts;
  ASSERT_EQ(acq_->get_Starts(&starts), S_OK);
  CComPtr<IStart> manual;
  ASSERT_EQ(starts->get_ItemByType(sttManual, &manual), S_OK);
  ASSERT_EQ(manual->UseAsAcqStart(), S_OK);
  ASSERT_EQ(acq_->Arm(), S_OK) << TakeErrorText();
  EXPECT_EQ(counter->AddToScanList(), VYX_E_ARMED);  // an armed scan list takes no channel
  TakeErrorText();
  ASSERT_EQ(acq_->Abort(), S_OK);
}

TEST_F(CounterRoadTest, ATremoluxCounterRefusesDirectCallsBeforeAnyHardwareAccess) {
  CComPtr<IDevice> unit;
  ASSERT_EQ(devices_->Add(dtTremolux516, Missing(), &unit), S_OK) << TakeErrorText();
  CComPtr<ICounters> counters;
  ASSERT_EQ(unit->get_Counters(&counters), S_OK);
  CComPtr<ICounter> counter;
  ASSERT_EQ(counters->Add(dctDirect32bit, dcpCounter0, &counter), S_OK) << TakeErrorText();
  CComPtr<ICounterChannels> channels;
  ASSERT_EQ(counter->get_Channels(&channels), S_OK);
  CComPtr<ICounterChannel> channel;
  ASSERT_EQ(channels->get_Item(1, &channel), S_OK);
  CounterMode mode = cmTotalize;
  ASSERT_EQ(channel->get_Mode(&mode), S_OK);
  EXPECT_EQ(mode, cmPulseCount);
  EXPECT_EQ(channel->put_Mode(cmTotalize), VYX_E_NOT_SUPPORTED_BY_DEVICE);
  EXPECT_EQ(TakeErrorText(), "Tremolux counters do not support Totalize mode.");

  const std::size_t written = Board().counterTimerControlHistory().size();
  FLOAT value = -1.0f;
  const struct {
    const char* call;
    std::function<HRESULT()> run;
  } calls[] = {
      {"Start", [&] { return channel->Start(); }},   {"Stop", [&] { return channel->Stop(); }},
      {"Reset", [&] { return channel->Reset(); }},   {"Update", [&] { return channel->Update(); }},
      {"Read", [&] { return channel->Read(&value); }},
  };
  for (const auto& c : calls) {
    EXPECT_EQ(c.run(), VYX_E_NOT_SUPPORTED_BY_DEVICE) << c.call;
    EXPECT_EQ(TakeErrorText(), "Tremolux counters do not support asynchronous calls.") << c.call;
  }
  EXPECT_EQ(Board().counterTimerControlHistory().size(), written);
  EXPECT_EQ(channel->get_Value(&value), VYX_E_NOT_SUPPORTED_BY_DEVICE);
  TakeErrorText();
  EXPECT_EQ(value, 0.0f);  // filled all the same
}

}  // namespace
}  // namespace devices_test
