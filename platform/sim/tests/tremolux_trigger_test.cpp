// The Tremolux unit's trigger hardware on its own: the sources chosen by
// the /512's mode register and the /516's primary event, the pulse timer in
// 50-ns ticks, the pattern comparator under its mask, and the latch that a
// running clock's looks set.
#include <gtest/gtest.h>

#include <vector>

#include "tremolux/start_trigger.h"

namespace sim::tremolux {
namespace {

TEST(TremoluxTriggerSource, RegistersChooseTheSource) {
  struct Case {
    bool family516;
    std::uint8_t value;
    TriggerSource source;
    bool falling, edge;
  };
  const Case cases[] = {
      {false, 0xC2, TriggerSource::Analog, false, true},     {false, 0xC6, TriggerSource::Analog, true, true},
      {false, 0xC1, TriggerSource::Ttl, false, true},        {false, 0xE3, TriggerSource::Processor, false, true},
      {true, 18, TriggerSource::Analog, false, true},        {true, 2, TriggerSource::Analog, false, false},
      {true, 3, TriggerSource::Processor, false, false},     {true, 21, TriggerSource::PulseNotLow, false, true},
      {true, 29, TriggerSource::PulseNotLow, true, true},    {true, 20, TriggerSource::PulseHigh, false, true},
      {true, 7, TriggerSource::Pattern, false, false},       {true, 23, TriggerSource::Pattern, false, true},
  };
  for (const Case& c : cases) {
    const TriggerCondition got = c.family516 ? StartTrigger::fromEvent516(c.value) : StartTrigger::fromMode512(c.value);
    EXPECT_EQ(got.source, c.source) << int{c.value};
    EXPECT_EQ(got.falling, c.falling) << int{c.value};
    EXPECT_EQ(got.edge, c.edge) << int{c.value};
  }
}

// Looks 1 us apart at a pulse source whose comparator sees `high` looks at
// 0x100 above DAC A's level, then `low` looks below it, repeated; the
// index of the look that fires (-1: none).
int firstFiringLook(TriggerCondition condition, std::uint32_t pulseTicks, int high, int low, int looks) {
  StartTrigger trigger;
  trigger.setCondition(condition);
  trigger.setSettings({.pulseTicks = pulseTicks});
  trigger.armRunning();
  constexpr std::uint16_t kLevel = 0x800;
  for (int k = 0; k < looks; ++k) {
    const bool above = (k % (high + low)) < high;
    // Converter codes whose comparator codes are 0x900 and 0x700.
    const std::uint16_t input = above ? 0x1000 : 0xF000;
    if (trigger.lookRunning({.atNs = 1000LL * k, .input = input, .levelA = kLevel, .levelB = 0xFFF})) return k;
  }
  return -1;
}

TEST(TremoluxTriggerSource, PulseTimerMeasuresTheWidthInTicks) {
  const TriggerCondition edge{TriggerSource::PulseNotLow, false, true}, level{TriggerSource::PulseNotLow, false, false},
      fallingEdge{TriggerSource::PulseNotLow, true, true};
  struct Case {
    TriggerCondition condition;
    std::uint32_t ticks;
    int high, low, fires;
  };
  const Case cases[] = {
      // 10-us pulses against 9.95 us: the first whole one (the input starts
      // high, so the first does not count) fires as it ends.
      {edge, 199, 10, 10, 30},
      // against 10 us: no pulse is longer.
      {edge, 200, 10, 10, -1},
      // a level fires inside the first pulse once it has held longer.
      {level, 100, 10, 10, 6},
      {level, 200, 10, 10, -1},
      // the falling slope times the low half: it ends at look 20.
      {fallingEdge, 100, 10, 10, 20},
  };
  for (const Case& c : cases)
    EXPECT_EQ(firstFiringLook(c.condition, c.ticks, c.high, c.low, 100), c.fires) << c.ticks << " " << c.condition.edge;
}

TEST(TremoluxTriggerSource, PatternComparesThePortUnderTheMask) {
  struct Case {
    std::uint8_t comparison;
    std::uint16_t port;
    bool met;
  };
  // Mask 0x0FF0, pattern 0x12A5: the port's bits 4..11 against 0x02A0.
  const Case cases[] = {
      {0, 0x02A0, false}, {1, 0x0290, true},  {1, 0x02A0, false}, {2, 0xF2AF, true},  {2, 0x02B0, false},
      {3, 0x02A0, true},  {4, 0x02B0, true},  {4, 0x02A0, false}, {5, 0x02B0, true},  {5, 0x02A0, false},
      {6, 0x02A0, true},  {6, 0x0290, false}, {7, 0x0000, true},
  };
  for (const Case& c : cases) {
    StartTrigger trigger;
    trigger.setCondition({TriggerSource::Pattern, false, false});
    trigger.setSettings({.patternMask = 0x0FF0, .pattern = 0x12A5, .comparison = c.comparison});
    trigger.armRunning();
    EXPECT_EQ(trigger.lookRunning({.port = c.port}), c.met) << int{c.comparison} << " " << std::hex << c.port;
    EXPECT_EQ(trigger.triggered(), c.met);
  }
}

TEST(TremoluxTriggerSource, TheLatchHoldsUntilTheHardwareIsHalted) {
  StartTrigger trigger;
  trigger.setCondition({TriggerSource::Analog, false, true});
  trigger.armRunning();
  const std::vector<std::uint16_t> inputs = {0xF000, 0x1000, 0xF000};  // below, at, below the level 0x900
  std::vector<bool> fired;
  for (std::uint16_t input : inputs) fired.push_back(trigger.lookRunning({.input = input, .levelA = 0x900}));
  EXPECT_EQ(fired, (std::vector<bool>{false, true, false}));
  EXPECT_TRUE(trigger.triggered()) << "the input fell back; the latch holds";
  trigger.cancel();
  EXPECT_FALSE(trigger.triggered());
  // The processor's own source is not looked at; the software trigger sets the latch.
  trigger.setCondition({TriggerSource::Processor, false, false});
  trigger.armRunning();
  EXPECT_FALSE(trigger.lookRunning({.input = 0x7FFF}));
  trigger.fire();
  EXPECT_TRUE(trigger.triggered());
}

}  // namespace
}  // namespace sim::tremolux
