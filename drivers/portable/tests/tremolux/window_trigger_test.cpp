// The /516 unit's window triggers end to end on the engine: modes 10..13
// of the analog source (channel 1 against DAC A, the pulse time in word 8)
// and of the pulse source (the pulse comparators), the window timed by the
// counter of registers 20..22. Modes 10 and 12 fire on a pulse shorter than
// the pulse time as it ends, 11 and 13 on one that outlasts it, once it has
// lasted the time; 10 and 11 time the part above the level, 12 and 13 the
// part below it.
#include <cmath>
#include <numbers>
#include <optional>
#include <string>

#include "trigger_source_fixture.h"

namespace drivers::portable::tremolux::testing {
namespace {

using driver_contract::Command;

// Channel 1: a sine of 100 conversions a period about a centre half a
// comparator step below the level, so that no conversion meets it exactly:
// conversions 1..49 lie above the level, 50..100 below.
constexpr std::uint16_t kCentre = 0x3FF8, kAmplitude = 0x2000;
constexpr std::uint32_t kPeriod = 100;
constexpr std::uint32_t kLevelCode = 0xC00;  // the DAC code the comparator meets at 0x4000
constexpr std::uint32_t kFirstHigh = 1, kFirstLow = 50, kNextHigh = 101;

std::uint16_t sineAt(std::uint32_t conversion) {
  const double phase = 2.0 * std::numbers::pi * static_cast<double>(conversion % kPeriod) / kPeriod;
  return static_cast<std::uint16_t>(std::lround(kCentre + kAmplitude * std::sin(phase)));
}

struct WindowCase {
  const char* name;
  std::uint32_t source;  // 5 analog, 9 pulse
  std::uint32_t mode;    // 10..13
  std::uint32_t pulseNs;
  bool fires;
};

// The high part lasts 49 looks of the 1.1-us sample clock (53.9 us), the
// low part 51 (56.1 us): 40 us is shorter than either, 80 us longer.
const WindowCase kCases[] = {
    {"AnalogMode10FiresAsAShortHighPulseEnds", 5, 10, 80'000, true},
    {"AnalogMode10NeverFiresOnALongHighPulse", 5, 10, 40'000, false},
    {"AnalogMode11FiresOnceAHighPulseOutlastsTheTime", 5, 11, 40'000, true},
    {"AnalogMode11NeverFiresOnAShortHighPulse", 5, 11, 80'000, false},
    {"AnalogMode12FiresAsAShortLowPulseEnds", 5, 12, 80'000, true},
    {"AnalogMode12NeverFiresOnALongLowPulse", 5, 12, 40'000, false},
    {"AnalogMode13FiresOnceALowPulseOutlastsTheTime", 5, 13, 40'000, true},
    {"AnalogMode13NeverFiresOnAShortLowPulse", 5, 13, 80'000, false},
    {"PulseMode10FiresAsAShortHighPulseEnds", 9, 10, 80'000, true},
    {"PulseMode10NeverFiresOnALongHighPulse", 9, 10, 40'000, false},
    {"PulseMode11FiresOnceAHighPulseOutlastsTheTime", 9, 11, 40'000, true},
    {"PulseMode11NeverFiresOnAShortHighPulse", 9, 11, 80'000, false},
    {"PulseMode12FiresAsAShortLowPulseEnds", 9, 12, 80'000, true},
    {"PulseMode12NeverFiresOnALongLowPulse", 9, 12, 40'000, false},
    {"PulseMode13FiresOnceALowPulseOutlastsTheTime", 9, 13, 40'000, true},
    {"PulseMode13NeverFiresOnAShortLowPulse", 9, 13, 80'000, false},
};

class WindowTriggerTest : public TriggerSourceTest, public ::testing::WithParamInterface<WindowCase> {
 protected:
  // The look at which the window fires: the end of the timed part (modes
  // 10 and 12), or the first look more than the pulse time after it began
  // (11 and 13).
  static std::uint32_t firingLook(const WindowCase& c, std::uint32_t lookNs) {
    const bool timesHighPart = c.mode == 10 || c.mode == 11;
    const std::uint32_t begins = timesHighPart ? kFirstHigh : kFirstLow, ends = timesHighPart ? kFirstLow : kNextHigh;
    const bool firesAtTheEnd = c.mode == 10 || c.mode == 12;
    return firesAtTheEnd ? ends : begins + c.pulseNs / lookNs + 1;
  }
};

TEST_P(WindowTriggerTest, TheWindowFiresOnlyOnThePulseItWaitsFor) {
  const WindowCase& c = GetParam();
  sim_.setInputSignal(1, sim::InputSignal{.kind = sim::InputSignal::Kind::Sine, .level = kCentre, .amplitude = kAmplitude, .period = kPeriod});
  std::uint32_t level = kLevelCode, pulseNs = c.pulseNs, mode = c.mode;
  const kernel::ScopedCallerBuffer levelValue(&level, 4), pulseValue(&pulseNs, 4), modeValue(&mode, 4);
  const bool analog = c.source == 5;
  // The analog source takes its level and pulse time in the words, the pulse source through pointers.
  ASSERT_EQ(configure({{DspAdcConfig::triggerSource, analog ? c.source | 1u << 16 : c.source},
                       {DspAdcConfig::triggerLevel, analog ? level : levelValue.address()},
                       {DspAdcConfig::hysteresis, analog ? pulseNs : pulseValue.address()},
                       {DspAdcConfig::senses, modeValue.address()}})
                .errorCode(),
            0u)
      << logText();
  if (!c.fires) {
    expectNoStart();
  } else {
    Record status;
    runToEnd(status);
    // Looks come at the sample clock's rate: register 0's count plus two, in 50-ns steps.
    const std::uint32_t lookNs = (sim_.registerValue(0) + 2u) * 50u;
    ASSERT_EQ(lookNs, 1100u);
    const std::uint32_t look = firingLook(c, lookNs);
    // The first scan reads the conversion of the look that fired; each scan the next one.
    for (std::uint32_t k = 0; k < kScans; ++k) ASSERT_EQ(buffer_[kChannels * k], sineAt(look + k)) << "scan " << k << ", look " << look;
  }
  // The pulse time in 50-ns ticks, low byte first: the window's counter.
  EXPECT_EQ(sim_.registerValue(20) | sim_.registerValue(21) << 8 | sim_.registerValue(22) << 16, c.pulseNs / 50);
}

INSTANTIATE_TEST_SUITE_P(Cases, WindowTriggerTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<WindowCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace drivers::portable::tremolux::testing
