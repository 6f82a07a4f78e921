// The /516 unit's other trigger sources end to end on the engine: the
// complex trigger (the program compares the trigger channels itself), the
// pulse-width trigger (the comparator on channel 1 against the level DACs,
// timed in 50-ns ticks) and the pattern trigger (the 16-bit digital port
// under the mask against the pattern). Each run is mode 0, 100 scans of
// channels 1 and 2 at 1 ms.
#include <string>
#include <vector>

#include "complex_member.h"
#include "trigger_source_fixture.h"

namespace drivers::portable::tremolux::testing {
namespace {

using driver_contract::Command;
namespace bit = common::acqbit;

// ---- complex ----

// One rising-edge member on channel 1 at 312.5 mV; channel 1 ramps up
// through it from 0xF000.
class ComplexTriggerTest : public TriggerSourceTest {
 protected:
  static constexpr std::uint16_t kRampStart = 0xF000;
  Record configureComplex(std::vector<std::pair<driver_contract::RecordWord, std::uint32_t>> more = {}) {
    sim_.setInputSignal(1, sim::InputSignal{.kind = sim::InputSignal::Kind::Ramp, .level = kRampStart, .step = kStep});
    const std::vector<std::pair<driver_contract::RecordWord, std::uint32_t>> words = member_.words();
    more.insert(more.end(), words.begin(), words.end());
    return configure(more);
  }
  // The member's low threshold as the driver converted it.
  std::int16_t threshold() const { return static_cast<std::int16_t>(sim_.dataMemory(0x3900)); }

  ComplexMember member_{312'500};
};

TEST_F(ComplexTriggerTest, TheProgramStartsTheRunAtTheCrossing) {
  ASSERT_EQ(configureComplex().errorCode(), 0u) << logText();
  Record status;
  runToEnd(status);
  // The program compares each trigger conversion as it arrives, three
  // sample interrupts after its slot, decides at the next one and runs two
  // start states before the first scan: channel 1, converted at every
  // interrupt meanwhile, has moved on six steps from the crossing.
  constexpr std::int32_t kTriggerLatency = 6;
  // The half-range front end puts +-10 V on the converter's +-5 V.
  ASSERT_EQ(threshold(), 0x0400) << "312.5 mV in converter codes, with unity calibration";
  const auto first = static_cast<std::int16_t>(buffer_[0]);
  EXPECT_EQ(first, threshold() + kTriggerLatency * kStep) << std::hex << first;
  for (std::size_t k = 1; k < kScans; ++k)
    ASSERT_EQ(static_cast<std::uint16_t>(buffer_[kChannels * k] - buffer_[kChannels * (k - 1)]), kStep) << k;
}

// ---- pulse ----

// Channel 1 is a sine about the level, 100 conversions a period: the half
// at or above the level lasts 51 looks of the 1.1-us sample clock (56.1 us),
// the half below 49 (53.9 us).
constexpr std::uint16_t kSineCentre = 0x4000;
constexpr std::uint32_t kCentreCode = 0xC00;  // the DAC code the comparator meets at the centre

struct PulseCase {
  const char* name;
  std::uint32_t mode;     // 0 rising edge, 1 falling edge, 2 rising level, 3 falling level
  std::uint32_t pulseNs;  // the pulse time
  bool fires;
  bool startsAbove;  // the first scan's channel 1 at or above the level
};

const PulseCase kPulseCases[] = {
    {"HighPulseLongerThanThePulseTimeFiresAsItEnds", 0, 40'000, true, false},
    {"HighPulseShorterThanThePulseTimeNeverFires", 0, 80'000, false, false},
    {"LowPulseLongerThanThePulseTimeFiresAsItEnds", 1, 40'000, true, true},
    {"HighLevelFiresOnceItOutlastsThePulseTime", 2, 40'000, true, true},
    {"LowLevelShorterThanThePulseTimeNeverFires", 3, 80'000, false, false},
};

class PulseTriggerTest : public TriggerSourceTest, public ::testing::WithParamInterface<PulseCase> {};

TEST_P(PulseTriggerTest, APulseFiresWhenItLastsLongerThanThePulseTime) {
  const PulseCase& c = GetParam();
  sim_.setInputSignal(1, sim::InputSignal{.kind = sim::InputSignal::Kind::Sine, .level = kSineCentre, .amplitude = 0x2000, .period = 100});
  std::int32_t level = kCentreCode;
  std::uint32_t pulseNs = c.pulseNs, mode = c.mode;
  const kernel::ScopedCallerBuffer levelValue(&level, 4), pulseValue(&pulseNs, 4), modeValue(&mode, 4);
  ASSERT_EQ(configure({{DspAdcConfig::triggerSource, 9},
                       {DspAdcConfig::triggerLevel, levelValue.address()},
                       {DspAdcConfig::hysteresis, pulseValue.address()},
                       {DspAdcConfig::senses, modeValue.address()}})
                .errorCode(),
            0u)
      << logText();
  if (c.fires) {
    Record status;
    runToEnd(status);
    EXPECT_EQ(buffer_[0] >= kSineCentre, c.startsAbove) << std::hex << buffer_[0];
  } else {
    expectNoStart();
  }
  // The pulse time in 50-ns ticks, low byte first.
  EXPECT_EQ(sim_.registerValue(20) | sim_.registerValue(21) << 8 | sim_.registerValue(22) << 16, c.pulseNs / 50);
}

// 1 s is beyond the timer's 24 bits of ticks (0.84 s): it holds its largest count.
TEST_F(TriggerSourceTest, APulseTimeBeyondTheTimerHoldsItsLargestCount) {
  std::int32_t level = kCentreCode;
  std::uint32_t pulseNs = 1'000'000'000, mode = 2;
  const kernel::ScopedCallerBuffer levelValue(&level, 4), pulseValue(&pulseNs, 4), modeValue(&mode, 4);
  ASSERT_EQ(configure({{DspAdcConfig::triggerSource, 9},
                       {DspAdcConfig::triggerLevel, levelValue.address()},
                       {DspAdcConfig::hysteresis, pulseValue.address()},
                       {DspAdcConfig::senses, modeValue.address()}})
                .errorCode(),
            0u);
  ASSERT_EQ(run(Command::ADC_ARM).errorCode(), 0u) << logText();
  EXPECT_EQ(sim_.registerValue(20) | sim_.registerValue(21) << 8 | sim_.registerValue(22) << 16, 0xFFFFFFu);
  EXPECT_EQ(run(Command::ADC_DISARM).errorCode(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, PulseTriggerTest, ::testing::ValuesIn(kPulseCases),
                         [](const ::testing::TestParamInfo<PulseCase>& info) { return std::string(info.param.name); });

// ---- pattern ----

struct PatternCase {
  const char* name;
  std::uint8_t mode;  // 8 and 10..255 =, 9 !=, 0 > (on its edge), 3 < (as a level)
  std::uint16_t pattern, mask;
  std::uint16_t before, after;  // the digital port before and after the change
};

const PatternCase kPatternCases[] = {
    {"EqualUnderTheMask", 8, 0x12A5, 0x00FF, 0x34A4, 0x77A5},
    {"NotEqualUnderTheMask", 9, 0x00A5, 0x0FF0, 0xF0A5, 0xF0B5},
    {"GreaterOnItsEdge", 0, 0x0100, 0xFF00, 0x00FF, 0x0200},
    {"LessAsALevel", 3, 0x8000, 0xFFFF, 0x9000, 0x7FFF},
};

class PatternTriggerTest : public TriggerSourceTest, public ::testing::WithParamInterface<PatternCase> {};

TEST_P(PatternTriggerTest, ThePortMeetingThePatternStartsTheRun) {
  const PatternCase& c = GetParam();
  sim_.setInputSignal(1, sim::InputSignal{.kind = sim::InputSignal::Kind::Ramp, .level = 0, .step = kStep});
  std::uint16_t words[3] = {c.pattern, 0, c.mask};
  std::uint8_t mode = c.mode;
  const kernel::ScopedCallerBuffer patternValue(words, sizeof words), modeValue(&mode, 1);
  sim_.setPortInput(0, c.before);
  ASSERT_EQ(configure({{DspAdcConfig::triggerSource, 8},
                       {DspAdcConfig::triggerLevel, patternValue.address()},
                       {DspAdcConfig::senses, modeValue.address()}})
                .errorCode(),
            0u)
      << logText();
  expectNoStart();
  sim_.setPortInput(0, c.after);
  Record status;
  ASSERT_TRUE(awaitRunEnd(status)) << logText();
  EXPECT_EQ(status[AdcStatus::transferred], kScans * kChannels) << logText();
  EXPECT_NE(status[AdcStatus::status] & bit::kAcqTriggered, 0u);
  for (std::size_t k = 0; k < kScans; ++k) ASSERT_EQ(buffer_[kChannels * k + 1], kLevel2) << k;
}

INSTANTIATE_TEST_SUITE_P(Cases, PatternTriggerTest, ::testing::ValuesIn(kPatternCases),
                         [](const ::testing::TestParamInfo<PatternCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace drivers::portable::tremolux::testing
