// The Tqm17 counter module of the default machine's Tremolux unit on the
// whole road: a counter channel beside a Tqm16 channel in one scan list,
// its options sent through libvorq to the unit's driver, which programs the
// simulated module; the module counts the square wave on its input and the
// counts come back from FetchData. The module's digital output byte reaches
// the module through the same road.
#include <gtest/gtest.h>

#include <vector>

#include "com/safe_array.h"
#include "devices_road_fixture.h"
#include "devices_road_support.h"
#include "quendo/analog_io.h"
#include "quendo/config.h"
#include "quendo/data_store.h"
#include "quendo/devices.h"
#include "quendo/modules_tqm.h"
#include "sim/machine.h"
#include "sim/tremolux.h"

namespace devices_test {
namespace {

sim::Tremolux& TremoluxUnit() { return dynamic_cast<sim::Tremolux&>(*sim::runningMachine()->unitOn(1)); }

constexpr unsigned kScans = 1000;
constexpr float kScanRate = 1000.0f;
// The counters latch at the start of each scan; the first two scans of a
// run follow the clock's start, not a whole scan before them, so exact
// counts per scan are checked from the third scan on.
constexpr std::size_t kSettledScan = 2;

class TremoluxCounterRoadTest : public RoadAcquisitionTest {
 protected:
  void SetUp() override {
    RoadAcquisitionTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(config_->put_ScanRate(kScanRate), S_OK) << TakeErrorText();
    ASSERT_EQ(config_->put_ScanCount(kScans), S_OK) << TakeErrorText();
    ASSERT_EQ(devices_->AddByName(CComBSTR::FromUtf8("Tremolux1"), Missing(), &unit_), S_OK) << TakeErrorText();
    ASSERT_EQ(unit_.As<ITremolux>()->GenerateExpansionTree(), S_OK) << TakeErrorText();
  }
  void ReleaseDevices() override { unit_.Release(); }

  // The generated tree's module of a type, and the unit's first channel of it.
  CComPtr<IAnalogInput> Module(AnalogInputType wanted, unsigned* firstChannel) {
    CComPtr<IAnalogInputs> inputs;
    EXPECT_EQ(unit_->get_AnalogInputs(&inputs), S_OK);
    LONG count = 0;
    EXPECT_EQ(inputs->get_Count(&count), S_OK);
    for (LONG i = 1; i <= count; ++i) {
      CComPtr<IAnalogInput> input;
      EXPECT_EQ(inputs->get_Item(i, &input), S_OK);
      AnalogInputType type = aitUnknown;
      DeviceModulePosition position = dmpUnknown;
      EXPECT_EQ(input->get_AnalogInputType(&type), S_OK);
      EXPECT_EQ(input->get_ModulePosition(&position), S_OK);
      if (type != wanted) continue;
      *firstChannel = 9 + 8 * static_cast<unsigned>(position);
      return input;
    }
    ADD_FAILURE() << "no module of type " << wanted << " in the tree";
    return {};
  }
  CComPtr<ITqm17ChannelCounter> FirstCounter(unsigned* unitChannel) {
    const CComPtr<IAnalogInput> module = Module(aitTqm17, unitChannel);
    if (!module) return {};
    CComPtr<ITqm17Channels> channels;
    EXPECT_EQ(module.As<ITqm17>()->get_Channels(&channels), S_OK);
    CComPtr<ITqm17ChannelCounter> counter;
    EXPECT_EQ(channels->get_Channel1_Counter(&counter), S_OK);
    return counter;
  }
  std::vector<float> Run() {
    EXPECT_EQ(acq_->Arm(), S_OK) << TakeErrorText();
    AcqCompletionStatus status = acsPending;
    EXPECT_TRUE(WaitFor([&] { return acq_->get_CompletionStatus(&status) == S_OK && status != acsPending; }));
    EXPECT_EQ(status, acsComplete) << TakeErrorText();
    com::SafeArray data;
    LONG returned = 0;
    EXPECT_EQ(store_->FetchData(&data, CComVariant(static_cast<LONG>(kScans)), &returned), S_OK) << TakeErrorText();
    EXPECT_EQ(returned, static_cast<LONG>(kScans));
    auto values = data.Access<float>();
    return std::vector<float>(values.begin(), values.end());
  }

  CComPtr<IDevice> unit_;
};

// Tqm16 channel 1 at 7.5 V on 0..10 V and the 32-bit counter of Tqm17
// channel 1 counting a 10 MHz input without clearing: every settled scan
// (1 ms apart) reads 10,000 counts more (give or take the edge a scan's
// start lands beside: the unit's scan starts may shift by a store), and the counts pass 65,535, so the
// count's high word comes back too.
TEST_F(TremoluxCounterRoadTest, ABridgeChannelAndAThirtyTwoBitCounterReadTheirLevelAndCounts) {
  unsigned bridgeChannel = 0, counterChannel = 0;
  const CComPtr<IAnalogInput> bridge = Module(aitTqm16, &bridgeChannel);
  ASSERT_NE(bridge, nullptr);
  TremoluxUnit().setInputSignal(bridgeChannel, sim::InputSignal{.level = 16384});
  CComPtr<IInputChannels> bridgeChannels;
  ASSERT_EQ(bridge->get_Channels(&bridgeChannels), S_OK);
  CComPtr<IInputChannel> strain;
  ASSERT_EQ(bridgeChannels->get_Item(1, &strain), S_OK);
  CComPtr<IRanges> ranges;
  ASSERT_EQ(strain->get_Ranges(&ranges), S_OK);
  CComPtr<IRange> range;
  ASSERT_EQ(ranges->get_ItemByType(rtUnipolar10, &range), S_OK) << TakeErrorText();
  ASSERT_EQ(strain->put_SelectedRange(range), S_OK) << TakeErrorText();
  ASSERT_EQ(strain->AddToScanList(), S_OK) << TakeErrorText();

  const CComPtr<ITqm17ChannelCounter> counter = FirstCounter(&counterChannel);
  ASSERT_NE(counter, nullptr);
  constexpr double kHertz = 10'000'000;
  TremoluxUnit().setCounterInput(counterChannel, kHertz);
  ASSERT_EQ(counter->put_ClearOnRead(VARIANT_FALSE), S_OK) << TakeErrorText();
  ASSERT_EQ(counter.As<IInputChannel>()->AddToScanList(), S_OK) << TakeErrorText();

  const std::vector<float> values = Run();
  ASSERT_EQ(values.size(), 2u * kScans);
  const float perScan = static_cast<float>(kHertz / kScanRate);
  for (std::size_t k = 0; k < kScans; ++k) {
    ASSERT_NEAR(values[2 * k], 7.5f, kUnipolarCount) << "scan " << k;
    if (k >= kSettledScan) {
      ASSERT_NEAR(values[2 * k + 1] - values[2 * k - 1], perScan, 1.0f) << "scan " << k;
    }
  }
  EXPECT_GT(values[2 * kScans - 1], 65535.0f * 100) << "the high word counts";
}

// With the defaults (clear on read, start-of-scan latch) a scan reads the
// counts since the scan before: 250 kHz at 1,000 scans a second gives 250
// each settled scan; in period mode with 20-ns ticks the same input
// reads 200 ticks, 0.004 ms.
struct Measured {
  const char* name;
  Tqm17ChannelMode mode;
  float expected;
};
class TremoluxCounterModeTest : public TremoluxCounterRoadTest, public ::testing::WithParamInterface<Measured> {};

TEST_P(TremoluxCounterModeTest, EverySettledScanReadsTheInputsMeasure) {
  unsigned counterChannel = 0;
  const CComPtr<ITqm17ChannelCounter> counter = FirstCounter(&counterChannel);
  ASSERT_NE(counter, nullptr);
  TremoluxUnit().setCounterInput(counterChannel, 250'000);
  ASSERT_EQ(counter->put_ChannelMode(GetParam().mode), S_OK) << TakeErrorText();
  ASSERT_EQ(counter.As<IInputChannel>()->AddToScanList(), S_OK) << TakeErrorText();
  const std::vector<float> values = Run();
  ASSERT_EQ(values.size(), kScans);
  for (std::size_t k = kSettledScan; k < kScans; ++k)
    ASSERT_NEAR(values[k], GetParam().expected, GetParam().expected * 1e-5f) << "scan " << k;
}

INSTANTIATE_TEST_SUITE_P(Modes, TremoluxCounterModeTest,
                         ::testing::Values(Measured{"Counter", wcmCounter, 250.0f},
                                           Measured{"Period", wcmPeriod, 0.004f}),
                         [](const ::testing::TestParamInfo<Measured>& info) { return std::string(info.param.name); });

// Write(0xA5) on the digital-output channel sets the module's output byte.
TEST_F(TremoluxCounterRoadTest, TheDigitalOutputByteReachesTheModule) {
  unsigned firstChannel = 0;
  const CComPtr<IAnalogInput> module = Module(aitTqm17, &firstChannel);
  ASSERT_NE(module, nullptr);
  CComPtr<ITqm17Channels> channels;
  ASSERT_EQ(module.As<ITqm17>()->get_Channels(&channels), S_OK);
  CComPtr<ITqm17ChannelDigitalOut> output;
  ASSERT_EQ(channels->get_Channel_DigitalOutput(&output), S_OK);
  const unsigned bank = (firstChannel - 9) / 8 + 1;
  ASSERT_EQ(TremoluxUnit().counterOutput(bank), std::optional<std::uint8_t>(0));
  ASSERT_EQ(output->Write(0xA5), S_OK) << TakeErrorText();
  EXPECT_EQ(TremoluxUnit().counterOutput(bank), std::optional<std::uint8_t>(0xA5));
}

}  // namespace
}  // namespace devices_test
