// The default machine's Tremolux unit through the library: opened by its
// AliasName on LPT2, its link test and self-test numbers, its memories, the
// requests its family does not serve, and an acquisition of its direct
// inputs armed in the order the object model arms a device.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "api_fixture.h"
#include "sim/machine.h"
#include "sim/machine_description.h"
#include "sim/tremolux.h"
#include "testing/wait_until.h"
#include "vorq/vorq.h"

namespace vorq::api::testing {
namespace {

class TremoluxRouteTest : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    handle_ = open("Tremolux1");
    ASSERT_NE(handle_, VYX_INVALID_HANDLE) << "error " << lastError();
  }
  sim::Tremolux& unit() { return dynamic_cast<sim::Tremolux&>(*sim::runningMachine()->unitOn(1)); }
  long handle_ = VYX_INVALID_HANDLE;
};

TEST_F(TremoluxRouteTest, OpensOnTheSecondPortInEcpAndRunsTheLinkTest) {
  EXPECT_EQ(unit().link(), sim::UnitLinkMode::Ecp);
  const std::uint64_t before = unit().mailboxBytesReceived();
  DWORD available = 0;
  DWORD result = 99;
  ASSERT_EQ(vyxTest(handle_, 0, 3, &available, &result), VYX_ERROR_NONE);
  EXPECT_EQ(available, 1u);
  EXPECT_EQ(result, 0u) << "no run of the link test failed";
  EXPECT_GT(unit().mailboxBytesReceived(), before) << "the test wrote the FIFO port through the mailbox";
  EXPECT_EQ(vyxTest(handle_, 13, 1, &available, &result), 114);
}

TEST_F(TremoluxRouteTest, RequestsTheFamilyDoesNotServeAnswerItsNumber) {
  DWORD value = 0;
  EXPECT_EQ(vyxReadIO(handle_, 12, 0, 1, 1, &value), 67);
  EXPECT_EQ(vyxWriteOutput(handle_, 0, 1, 0x1234), 67);
  EXPECT_EQ(vyxGetInfo(handle_, 1, 68, &value), 67);
}

// The module codes the unit's driver read from its modules' images, as the
// machine description fits the modules (identification 425 is card type 11,
// 494 type 14, 1064 type 25, 1065 type 28); the empty banks report none.
TEST_F(TremoluxRouteTest, TheExpansionTreeMatchesTheMachineDescription) {
  struct Known {
    std::uint32_t identification;
    DWORD cardType;
  };
  constexpr Known kKnown[] = {{425, 11}, {494, 14}, {1064, 25}, {1065, 28}};
  std::vector<DWORD> expected(8, 0);
  for (const sim::ParallelPortDescription& port : sim::defaultMachineDescription().parallelPorts) {
    if (!port.unit || port.unit->kind != "tremolux") continue;
    for (const sim::DeviceDescription& part : port.unit->parts) {
      const auto identification = static_cast<std::uint32_t>(std::stoul(*part.setting("identification")));
      const auto bank = std::stoul(*part.setting("bank"));
      for (const Known& k : kKnown)
        if (k.identification == identification) expected.at(bank - 1) = k.cardType;
    }
  }
  ASSERT_EQ(std::count(expected.begin(), expected.end(), 0u), 4) << "four known modules in the description";
  for (DWORD bank = 1; bank <= 8; ++bank) {
    for (const DWORD channel : {9 + 8 * (bank - 1), 16 + 8 * (bank - 1)}) {
      DWORD module = 99, option = 99;
      ASSERT_EQ(vyxGetInfo(handle_, static_cast<LONG>(channel), 2, &module), VYX_ERROR_NONE);
      ASSERT_EQ(vyxGetInfo(handle_, static_cast<LONG>(channel), 3, &option), VYX_ERROR_NONE);
      EXPECT_EQ(module, expected[bank - 1]) << "channel " << channel;
      EXPECT_EQ(option, 0u) << "channel " << channel;
    }
  }
}

// Options of the modules' channels and of the modules themselves reach the
// unit's driver, which keeps them by the channel's module.
TEST_F(TremoluxRouteTest, ModuleAndChannelOptionsReachTheModules) {
  struct Case {
    LONG channel, target, option;
    float value;
    LONG result;
  };
  const Case cases[] = {
      {9, 1, 0, 2.0f, VYX_ERROR_NONE},    // Tqm14 (type 11) in bank 1: its range byte
      {17, 0, 11, 10.0f, VYX_ERROR_NONE},  // Tqm16 (type 14) in bank 2: its amplifier code
      {17, 0, 8, 1.0f, 67},               // a type-14 bridge has no sample-and-hold
      {9, 0, 15, 1.0f, 67},               // no such option
      {25, 0x1001, 22, 300.0f, VYX_ERROR_NONE},  // Tqm17 (type 25) in bank 3: a setpoint's low limit
      {25, 0x1011, 22, 300.0f, 67},             // its tables hold 16 entries
      {25, 0x1001, 20, 1.0f, VYX_ERROR_NONE},   // clears its tables
      {41, 0, 0, 1.0f, 16},               // bank 5 is empty
      {1, 1, 0, 1.0f, 16},                // the main unit's own channels have no module
  };
  for (const Case& c : cases)
    EXPECT_EQ(vyxSetOption(handle_, c.channel, c.target, c.option, c.value), c.result)
        << "channel " << c.channel << " option " << c.option;
}

// The Tqm16 in bank 2 is a bridge module: its excitation codes and its
// shunt, set as options of one of its channels, reach the module at once.
TEST_F(TremoluxRouteTest, BridgeExcitationAndShuntReachTheTqm16) {
  constexpr unsigned kBank = 2;
  ASSERT_TRUE(unit().bridgeModule(kBank).has_value());
  // A nominal 3 V on the first four channels and 5 V on the last four: the
  // module image holds no trims, so the codes are 818 and 4,095.
  EXPECT_EQ(vyxSetOption(handle_, 17, 0, 9, 12288.0f), VYX_ERROR_NONE);
  EXPECT_EQ(vyxSetOption(handle_, 24, 0, 9, 20480.0f), VYX_ERROR_NONE);
  EXPECT_EQ(vyxSetOption(handle_, 17, 0, 12, 0.0f), VYX_ERROR_NONE);
  EXPECT_EQ(unit().bridgeModule(kBank)->excitationFirst, 818u);
  EXPECT_EQ(unit().bridgeModule(kBank)->excitationLast, 4095u);
  EXPECT_EQ(vyxSetOption(handle_, 20, 0, 12, 3.0f), VYX_ERROR_NONE);
  EXPECT_TRUE(unit().bridgeModule(kBank)->shunt);
  EXPECT_EQ(vyxSetOption(handle_, 20, 0, 12, 4.0f), VYX_ERROR_NONE);
  EXPECT_FALSE(unit().bridgeModule(kBank)->shunt);
}

// I/O type 13 is a counter module's output byte, addressed by a channel of
// the module; it cannot be read back.
TEST_F(TremoluxRouteTest, ACounterModulesOutputByteIsWrittenThroughItsChannel) {
  ASSERT_EQ(vyxWriteIO(handle_, 13, 33, 25, 0, 0x5A), VYX_ERROR_NONE);
  EXPECT_EQ(unit().counterOutput(3), std::optional<std::uint8_t>(0x5A));
  EXPECT_EQ(vyxWriteIO(handle_, 13, 33, 9, 0, 0x5A), 35) << "the Tqm14 has no output byte";
  DWORD value = 0;
  EXPECT_EQ(vyxReadIO(handle_, 13, 33, 25, 0, &value), 43) << "the driver cannot read it";
}

// Armed before any scan list, the unit programs its modules (the Tqm14 in
// bank 1 gets its type-11 settings command) and acquires nothing: the run
// waits for a software trigger until the disarm.
TEST_F(TremoluxRouteTest, AnArmWithoutAScanListProgramsTheModulesAndAcquiresNothing) {
  const auto programmings = [&] {
    const std::vector<sim::TremoluxBusCommand> commands = unit().expansionCommands();
    return std::count_if(commands.begin(), commands.end(),
                         [](const sim::TremoluxBusCommand& c) { return c.bank == 1 && c.command == 0xD0; });
  };
  const auto before = programmings();
  ASSERT_EQ(vyxArm(handle_), VYX_ERROR_NONE);
  EXPECT_EQ(programmings(), before + 1);
  ASSERT_EQ(vyxDisarm(handle_), VYX_ERROR_NONE);
  EXPECT_EQ(unit().fifoLevel(), 0u);
}

TEST_F(TremoluxRouteTest, TwoDirectInputsComeBackAtTheirLevels) {
  constexpr std::uint16_t kLevels[] = {0x1234, 0x5678};
  unit().setInputSignal(1, sim::InputSignal{.level = kLevels[0]});
  unit().setInputSignal(2, sim::InputSignal{.level = kLevels[1]});
  constexpr DWORD kScans = 1000;
  const DWORD channels[] = {1, 2}, gains[] = {0, 0}, flags[] = {2, 2};
  float actual = 0;
  ASSERT_EQ(vyxSetAcquisitionMode(handle_, 0, 0, kScans), VYX_ERROR_NONE);
  ASSERT_EQ(vyxSetClockSource(handle_, 0), VYX_ERROR_NONE);
  ASSERT_EQ(vyxSetScanList(handle_, channels, gains, flags, 2), VYX_ERROR_NONE);
  ASSERT_EQ(vyxSetTriggerEvent(handle_, 0, 0, 0, 0, 0, 0, 0, 0, 0), VYX_ERROR_NONE);
  ASSERT_EQ(vyxSetTriggerEvent(handle_, 10, 0, 0, 0, 0, 0, 0, 0, 1), VYX_ERROR_NONE);
  ASSERT_EQ(vyxSetRate(handle_, 1, 1, 1000, &actual), VYX_ERROR_NONE);
  ASSERT_EQ(vyxSetTransferBuffer(handle_, nullptr, kScans, 13), VYX_ERROR_NONE);
  ASSERT_EQ(vyxStartTransfer(handle_), VYX_ERROR_NONE);
  ASSERT_EQ(vyxArm(handle_), VYX_ERROR_NONE);
  DWORD bits = 0, waiting = 0;
  ASSERT_TRUE(test_support::WaitUntil([&] {
    return vyxGetTransferStatus(handle_, &bits, &waiting) != VYX_ERROR_NONE || (bits == 0 && waiting == kScans);
  })) << "bits " << bits << " waiting " << waiting;
  ASSERT_EQ(vyxGetTransferStatus(handle_, &bits, &waiting), VYX_ERROR_NONE);
  std::vector<SHORT> data(2 * kScans, 0);
  DWORD read = 0;
  ASSERT_EQ(vyxReadBufferedData(handle_, data.data(), kScans, 0, &read), VYX_ERROR_NONE);
  ASSERT_EQ(read, kScans);
  for (std::size_t i = 0; i < data.size(); ++i)
    ASSERT_EQ(static_cast<std::uint16_t>(data[i]), kLevels[i % 2]) << "sample " << i;
}

// A rising edge through the 1.25-V level on channel 1 (the comparator's DAC
// code 0x900, which the ramp meets at converter code 0x1000).
TEST_F(TremoluxRouteTest, ALevelStartBeginsAtTheRampsCrossing) {
  constexpr std::uint16_t kCrossing = 0x1000, kLevel2 = 0x5678;
  constexpr std::int32_t kStep = 16;
  unit().setInputSignal(1, sim::InputSignal{.kind = sim::InputSignal::Kind::Ramp, .level = 0xF000, .step = kStep});
  unit().setInputSignal(2, sim::InputSignal{.level = kLevel2});
  constexpr DWORD kScans = 500;
  const DWORD channels[] = {1, 2}, gains[] = {0, 0}, flags[] = {2, 2};
  float actual = 0;
  ASSERT_EQ(vyxSetAcquisitionMode(handle_, 0, 0, kScans), VYX_ERROR_NONE);
  ASSERT_EQ(vyxSetClockSource(handle_, 0), VYX_ERROR_NONE);
  ASSERT_EQ(vyxSetScanList(handle_, channels, gains, flags, 2), VYX_ERROR_NONE);
  EXPECT_EQ(vyxSetTriggerEvent(handle_, 6, 0, 2, 0, 2, 0, 1.25f, 0.1f, 0), 18) << "the comparator watches channel 1";
  EXPECT_EQ(vyxSetTriggerEvent(handle_, 6, 9, 1, 0, 2, 0, 1.25f, 0.1f, 0), 18) << "no window on the comparator";
  ASSERT_EQ(vyxSetTriggerEvent(handle_, 6, 0, 1, 0, 2, 0, 1.25f, 0.1f, 0), VYX_ERROR_NONE);
  ASSERT_EQ(vyxSetTriggerEvent(handle_, 10, 0, 0, 0, 0, 0, 0, 0, 1), VYX_ERROR_NONE);
  ASSERT_EQ(vyxSetRate(handle_, 1, 1, 1000, &actual), VYX_ERROR_NONE);
  ASSERT_EQ(vyxSetTransferBuffer(handle_, nullptr, kScans, 13), VYX_ERROR_NONE);
  ASSERT_EQ(vyxStartTransfer(handle_), VYX_ERROR_NONE);
  ASSERT_EQ(vyxArm(handle_), VYX_ERROR_NONE);
  DWORD bits = 0, waiting = 0;
  // Neither active nor transferring any more, and triggered.
  ASSERT_TRUE(test_support::WaitUntil([&] {
    return vyxGetTransferStatus(handle_, &bits, &waiting) != VYX_ERROR_NONE || ((bits & 5) == 0 && waiting == kScans);
  })) << "bits " << bits << " waiting " << waiting;
  EXPECT_EQ(bits, 2u);
  std::vector<SHORT> data(2 * kScans, 0);
  DWORD read = 0;
  ASSERT_EQ(vyxReadBufferedData(handle_, data.data(), kScans, 0, &read), VYX_ERROR_NONE);
  ASSERT_EQ(read, kScans);
  for (std::size_t k = 0; k < kScans; ++k) {
    ASSERT_EQ(static_cast<std::uint16_t>(data[2 * k]), static_cast<std::uint16_t>(kCrossing + kStep * k)) << "scan " << k;
    ASSERT_EQ(static_cast<std::uint16_t>(data[2 * k + 1]), kLevel2) << "scan " << k;
  }
}

// Two channels through the multi-channel call become the unit's complex
// trigger: the arm loads both trigger channels' entry words and thresholds
// (a level twice the other's has twice its code) into the program's
// parameter block; an operator of all members makes no "+" join.
TEST_F(TremoluxRouteTest, TwoStartChannelsBecomeTheUnitsComplexTrigger) {
  constexpr std::uint16_t kTriggerCount = 0x38FF, kTriggerEntries = 0x3880, kThresholds = 0x3900;
  const DWORD channels[] = {1, 2}, gains[] = {0, 0}, flags[] = {2, 2};
  ASSERT_EQ(vyxSetAcquisitionMode(handle_, 0, 0, 100), VYX_ERROR_NONE);
  ASSERT_EQ(vyxSetScanList(handle_, channels, gains, flags, 2), VYX_ERROR_NONE);
  const LONG sources[] = {6, 6}, memberGains[] = {0, 0}, ranges[] = {1, 1}, senses[] = {0, 2}, members[] = {2, 1},
             operators[] = {42, 0};
  const float levels[] = {0.625f, 1.25f}, variances[] = {0.125f, 0.125f};
  EXPECT_EQ(vyxSetMultiChannelTrigger(handle_, sources, memberGains, ranges, senses, levels, variances, members, 2,
                                      operators),
            VYX_ERROR_NONE);
  const LONG window[] = {9, 0};
  EXPECT_EQ(vyxSetMultiChannelTrigger(handle_, sources, memberGains, ranges, window, levels, variances, members, 2,
                                      operators),
            18)
      << "no window among the comparisons";
  ASSERT_EQ(vyxSetTriggerEvent(handle_, 10, 0, 0, 0, 0, 0, 0, 0, 1), VYX_ERROR_NONE);
  ASSERT_EQ(vyxArm(handle_), VYX_ERROR_NONE);
  EXPECT_EQ(unit().dataMemory(kTriggerCount), 2u);
  // Entry words: channel 2's multiplexer code first, then channel 1's.
  EXPECT_EQ(unit().dataMemory(kTriggerEntries) & 7u, 6u);
  EXPECT_EQ(unit().dataMemory(kTriggerEntries + 1) & 7u, 7u);
  const std::uint16_t first = unit().dataMemory(kThresholds), second = unit().dataMemory(kThresholds + 3);
  EXPECT_NE(first, 0u);
  EXPECT_EQ(second, 2 * first) << std::hex << first << " " << second;
  EXPECT_LT(unit().dataMemory(kThresholds + 1), first) << "a rising edge arms below its level";
  EXPECT_EQ(vyxDisarm(handle_), VYX_ERROR_NONE);
}

// A level start on channel 2 is the unit's complex trigger: the driver
// converts the level on the channel's range (gain code and polarity of its
// scan entry) into the converter code the program compares, and the run
// starts where channel 2's ramp reaches that code. The unit's direct inputs
// span +-10 V (0 .. 20 V unipolar) at gain code 0 on the converter's
// 16 bits.
struct RangeCase {
  const char* name;
  DWORD gain;
  bool bipolar;
  float volts;
  std::int16_t code;
};
const RangeCase kRangeCases[] = {
    {"Bipolar10V", 0, true, 1.25f, 4096},   {"Bipolar5V", 1, true, 0.625f, 4096},
    {"Bipolar2V", 2, true, -0.25f, -4096},  {"Bipolar1V", 3, true, 0.5f, 16384},
    {"Unipolar10V", 1, false, 7.5f, 16384}, {"Unipolar4V", 2, false, 1.0f, -16384},
};

class TremoluxStartRangeTest : public TremoluxRouteTest, public ::testing::WithParamInterface<RangeCase> {};

TEST_P(TremoluxStartRangeTest, ALevelStartOnChannel2BeginsAtTheLevelOnItsRange) {
  const RangeCase& c = GetParam();
  constexpr std::uint16_t kThreshold = 0x3900, kLevel1 = 0x1234;
  constexpr std::int32_t kStep = 16;
  // The program compares each conversion of channel 2 as it arrives and
  // starts the scans six conversions later.
  constexpr std::int32_t kTriggerLatency = 6;
  unit().setInputSignal(1, sim::InputSignal{.level = kLevel1});
  unit().setInputSignal(2, sim::InputSignal{.kind = sim::InputSignal::Kind::Ramp,
                                            .level = static_cast<std::uint16_t>(c.code - 64 * kStep),
                                            .step = kStep});
  constexpr DWORD kScans = 20;
  const DWORD channels[] = {1, 2}, gains[] = {0, c.gain}, flags[] = {2, c.bipolar ? 2u : 0u};
  float actual = 0;
  ASSERT_EQ(vyxSetAcquisitionMode(handle_, 0, 0, kScans), VYX_ERROR_NONE);
  ASSERT_EQ(vyxSetClockSource(handle_, 0), VYX_ERROR_NONE);
  ASSERT_EQ(vyxSetScanList(handle_, channels, gains, flags, 2), VYX_ERROR_NONE);
  const LONG sources[] = {6}, memberGains[] = {static_cast<LONG>(c.gain)}, ranges[] = {1}, senses[] = {2},
             members[] = {2}, operators[] = {0};
  const float levels[] = {c.volts}, variances[] = {0};
  ASSERT_EQ(vyxSetMultiChannelTrigger(handle_, sources, memberGains, ranges, senses, levels, variances, members, 1,
                                      operators),
            VYX_ERROR_NONE);
  ASSERT_EQ(vyxSetTriggerEvent(handle_, 10, 0, 0, 0, 0, 0, 0, 0, 1), VYX_ERROR_NONE);
  ASSERT_EQ(vyxSetRate(handle_, 1, 1, 1000, &actual), VYX_ERROR_NONE);
  ASSERT_EQ(vyxSetTransferBuffer(handle_, nullptr, kScans, 13), VYX_ERROR_NONE);
  ASSERT_EQ(vyxStartTransfer(handle_), VYX_ERROR_NONE);
  ASSERT_EQ(vyxArm(handle_), VYX_ERROR_NONE);
  EXPECT_EQ(static_cast<std::int16_t>(unit().dataMemory(kThreshold)), c.code) << "with unity calibration";
  DWORD bits = 0, waiting = 0;
  ASSERT_TRUE(test_support::WaitUntil([&] {
    return vyxGetTransferStatus(handle_, &bits, &waiting) != VYX_ERROR_NONE || ((bits & 5) == 0 && waiting == kScans);
  })) << "bits " << bits << " waiting " << waiting;
  std::vector<SHORT> data(2 * kScans, 0);
  DWORD read = 0;
  ASSERT_EQ(vyxReadBufferedData(handle_, data.data(), kScans, 0, &read), VYX_ERROR_NONE);
  ASSERT_EQ(read, kScans);
  EXPECT_EQ(data[1], c.code + kTriggerLatency * kStep) << "the first scan after the level";
  for (std::size_t k = 0; k < kScans; ++k) {
    ASSERT_EQ(static_cast<std::uint16_t>(data[2 * k]), kLevel1) << "scan " << k;
    if (k > 0) {
      ASSERT_EQ(data[2 * k + 1] - data[2 * k - 1], kStep) << "scan " << k;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Ranges, TremoluxStartRangeTest, ::testing::ValuesIn(kRangeCases),
                         [](const ::testing::TestParamInfo<RangeCase>& info) { return std::string(info.param.name); });

TEST_F(TremoluxRouteTest, ALevelBeyondTheSpanIsRefusedAtTheArm) {
  const DWORD channels[] = {1}, gains[] = {0}, flags[] = {2};
  ASSERT_EQ(vyxSetScanList(handle_, channels, gains, flags, 1), VYX_ERROR_NONE);
  ASSERT_EQ(vyxSetTriggerEvent(handle_, 6, 2, 1, 0, 2, 0, 10.5f, 0, 0), VYX_ERROR_NONE);
  EXPECT_EQ(vyxArm(handle_), VYX_ERROR_START_TRIGGER_LEVEL);
}

}  // namespace
}  // namespace vorq::api::testing
