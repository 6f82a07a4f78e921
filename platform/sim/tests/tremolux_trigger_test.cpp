// The Tremolux unit's trigger hardware on its own: the sources chosen by
// the /512's mode register and the /516's events, the pulse timer in 50-ns
// ticks, the window of a start and three stops with its counter, the
// pattern comparator under its mask, the external TTL input, and the latch
// that a running clock's looks set.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "tremolux/start_trigger.h"

namespace sim::tremolux {
namespace {

TEST(TremoluxTriggerSource, RegistersChooseTheSource) {
  using K = TriggerEventKind;
  using S = TriggerSource;
  struct Case {
    bool family516;
    std::uint8_t value;
    K kind;
    S source;
    bool falling, edge;
  };
  const Case cases[] = {
      {false, 0xC2, K::Primary, S::Analog, false, true},   {false, 0xC6, K::Primary, S::Analog, true, true},
      {false, 0xC1, K::Primary, S::Ttl, false, true},      {false, 0xC5, K::Primary, S::Ttl, true, true},
      {false, 0xE3, K::Primary, S::Processor, false, true}, {true, 18, K::Primary, S::Analog, false, true},
      {true, 2, K::Primary, S::Analog, false, false},      {true, 3, K::Primary, S::Processor, false, false},
      {true, 21, K::Primary, S::PulseNotLow, false, true}, {true, 29, K::Primary, S::PulseNotLow, true, true},
      {true, 20, K::Primary, S::PulseHigh, false, true},   {true, 7, K::Primary, S::Pattern, false, false},
      {true, 23, K::Primary, S::Pattern, false, true},     {true, 17, K::Primary, S::Ttl, false, true},
      {true, 25, K::Primary, S::Ttl, true, true},
      // The window events of the analog and pulse sources.
      {true, 50, K::Start, S::Analog, false, true},        {true, 58, K::Start, S::Analog, true, true},
      {true, 74, K::Stop1Valid, S::Analog, true, false},   {true, 66, K::Stop1Valid, S::Analog, false, false},
      {true, 106, K::Stop1Invalid, S::Analog, true, false}, {true, 98, K::Stop1Invalid, S::Analog, false, false},
      {true, 53, K::Start, S::PulseNotLow, false, true},   {true, 52, K::Start, S::PulseHigh, false, true},
      {true, 77, K::Stop1Valid, S::PulseNotLow, true, false},
      {true, 160, K::Stop2Invalid, S::None, false, false},
      // In the last slot source 1 is the counter.
      {true, 225, K::Stop3Invalid, S::Counter, false, false}, {true, 193, K::Stop3Valid, S::Counter, false, false},
      {true, 208, K::Stop3Valid, S::None, false, true},
  };
  for (const Case& c : cases) {
    const TriggerEvent got = c.family516 ? TriggerEvent::from516(c.value) : TriggerEvent::from512(c.value);
    EXPECT_EQ(got.kind, c.kind) << int{c.value};
    EXPECT_EQ(got.condition.source, c.source) << int{c.value};
    EXPECT_EQ(got.condition.falling, c.falling) << int{c.value};
    EXPECT_EQ(got.condition.edge, c.edge) << int{c.value};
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

// ---- the window ----

// Looks 1 us apart at channel 1, which starts `low` looks below the level
// (comparator code 0x700 against 0x800) and then goes `high` looks above it
// (0x900), repeated; the index of the look that fires (-1: none). The
// pulse comparators take DAC A, or with the swap DAC B, as the level.
int firstFiringWindowLook(const std::array<std::uint8_t, 4>& events, std::uint32_t pulseTicks, int low, int high,
                          bool onDacB = false) {
  constexpr int kLooks = 200;
  StartTrigger trigger;
  for (std::uint8_t byte : events) trigger.setEvent(TriggerEvent::from516(byte));
  EXPECT_TRUE(trigger.windowed());
  trigger.setSettings({.pulseTicks = pulseTicks});
  trigger.armRunning();
  const std::uint16_t levelA = onDacB ? 0 : 0x800, levelB = onDacB ? 0x800 : 0xFFF;
  for (int k = 0; k < kLooks; ++k) {
    const bool above = (k % (low + high)) >= low;
    const std::uint16_t input = above ? 0x1000 : 0xF000;
    if (trigger.lookRunning({.atNs = 1000LL * k, .input = input, .levelA = levelA, .levelB = levelB})) return k;
  }
  return -1;
}

TEST(TremoluxTriggerSource, AWindowFiresOnAPulseShorterOrLongerThanItsTime) {
  using Events = std::array<std::uint8_t, 4>;
  // The driver's window modes 10..13, analog and pulse (and the pulse ones
  // with the trigger-swap switch, on DAC B).
  const Events analog10{50, 74, 160, 225}, analog11{50, 106, 160, 193}, analog12{58, 66, 160, 225},
      analog13{58, 98, 160, 193}, pulse10{53, 77, 160, 225}, pulse11{53, 109, 160, 193}, pulse12{61, 69, 160, 225},
      pulse13{61, 101, 160, 193}, swapped10{52, 76, 160, 225}, swapped11{52, 108, 160, 193};
  struct Case {
    const char* what;
    Events events;
    bool onDacB;
    std::uint32_t ticks;
    int fires;
  };
  // 10 us low, then 20 us high, repeated: the window opens at look 10 (the
  // rising edge) or 30 (the falling one).
  const Case cases[] = {
      // Mode 10: the 20-us pulse ends (look 30) before 30 us have run out: fired.
      {"10 analog, time 30 us", analog10, false, 600, 30},
      // against 10 us the counter runs out first (look 21, 11 us), and at every later pulse.
      {"10 analog, time 10 us", analog10, false, 200, -1},
      {"10 pulse, time 30 us", pulse10, false, 600, 30},
      {"10 pulse, time 10 us", pulse10, false, 200, -1},
      {"10 pulse on DAC B, time 30 us", swapped10, true, 600, 30},
      // Mode 11: the counter runs out at look 21 while the pulse lasts: fired there.
      {"11 analog, time 10 us", analog11, false, 200, 21},
      // the pulse ends (low at look 30) before 30 us: closed, every time.
      {"11 analog, time 30 us", analog11, false, 600, -1},
      {"11 pulse, time 10 us", pulse11, false, 200, 21},
      {"11 pulse, time 30 us", pulse11, false, 600, -1},
      {"11 pulse on DAC B, time 10 us", swapped11, true, 200, 21},
      // 19.95 us: the counter runs out at look 30 as the pulse ends; the stop decides.
      {"11 pulse, time just under the pulse", pulse11, false, 399, -1},
      // Modes 12 and 13 time the low part (10 us, from look 30 to the rising edge at 40).
      {"12 analog, time 30 us", analog12, false, 600, 40},
      {"12 analog, time 5 us", analog12, false, 100, -1},
      {"12 pulse, time 30 us", pulse12, false, 600, 40},
      {"13 analog, time 5 us", analog13, false, 100, 36},
      {"13 analog, time 30 us", analog13, false, 600, -1},
      {"13 pulse, time 5 us", pulse13, false, 100, 36},
      {"13 pulse, time 30 us", pulse13, false, 600, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(firstFiringWindowLook(c.events, c.ticks, 10, 20, c.onDacB), c.fires) << c.what;
}

TEST(TremoluxTriggerSource, AWindowStartNeedsAWholeEdgeAndAnInvalidStopWaitsForTheNextStart) {
  // Mode 11 against 10 us. Pulses of 5 us, then one of 15 us: the short
  // ones close the window (low again first), the long one fires 11 us
  // after its rising edge. Looks 1 us apart.
  StartTrigger trigger;
  for (std::uint8_t byte : {50, 106, 160, 193}) trigger.setEvent(TriggerEvent::from516(byte));
  trigger.setSettings({.pulseTicks = 200});
  trigger.armRunning();
  // High from the first look (no edge seen: no start), low, a 5-us pulse, low, a 15-us pulse.
  std::vector<bool> above;
  for (const auto& [high, looks] : std::vector<std::pair<bool, int>>{{true, 30}, {false, 5}, {true, 5}, {false, 5}, {true, 15}})
    above.insert(above.end(), looks, high);
  int fired = -1;
  for (int k = 0; k < static_cast<int>(above.size()) && fired < 0; ++k)
    if (trigger.lookRunning({.atNs = 1000LL * k, .input = above[k] ? std::uint16_t{0x1000} : std::uint16_t{0xF000}, .levelA = 0x800}))
      fired = k;
  // The long pulse rises at look 45; 11 us later, look 56.
  EXPECT_EQ(fired, 56);
  EXPECT_TRUE(trigger.triggered());
  trigger.cancel();
  EXPECT_FALSE(trigger.triggered());
}

// ---- the TTL input ----

TEST(TremoluxTriggerSource, TheTtlSignalKnowsItsLevelAndItsEdges) {
  // Low, a pulse from 1,000 to 1,500 ns, repeated every 10,000 ns.
  const TremoluxTtlSignal train{.high = false, .edgesNs = {1000, 1500}, .periodNs = 10000};
  // High, falling for good at 2,000 ns.
  const TremoluxTtlSignal once{.high = true, .edgesNs = {2000}};
  struct Level {
    const TremoluxTtlSignal* signal;
    std::int64_t at;
    bool high;
  };
  const Level levels[] = {{&train, 0, false},     {&train, 999, false},  {&train, 1000, true},  {&train, 1499, true},
                          {&train, 1500, false},  {&train, 11200, true}, {&train, 19999, false}, {&once, -5, true},
                          {&once, 1999, true},    {&once, 2000, false},  {&once, 1'000'000, false}};
  for (const Level& l : levels) EXPECT_EQ(l.signal->levelAt(l.at), l.high) << l.at;
  struct Went {
    const TremoluxTtlSignal* signal;
    std::int64_t after, until;
    bool toHigh, went;
  };
  const Went wents[] = {
      {&train, 0, 1000, true, true},      {&train, 1000, 1400, true, false}, {&train, 1000, 1500, false, true},
      {&train, 1600, 11000, true, true},  {&train, 1600, 11000, false, false},  // the next period's rise only
      {&train, 900, 1600, true, true},    {&train, 900, 1600, false, true},      // a whole pulse between
      {&train, 3000, 9000, true, false},  {&train, 0, 50000, false, true},      {&train, 500, 500, true, false},
      {&once, 0, 1999, false, false},     {&once, 1999, 2000, false, true},      {&once, 1999, 5000, true, false},
  };
  for (const Went& w : wents)
    EXPECT_EQ(w.signal->wentBetween(w.after, w.until, w.toHigh), w.went) << w.after << ".." << w.until << " " << w.toHigh;
  EXPECT_EQ(train.problem(), "");
  EXPECT_EQ(once.problem(), "");
  const TremoluxTtlSignal twice{.edgesNs = {5, 5}}, early{.edgesNs = {-1}}, odd{.edgesNs = {100}, .periodNs = 1000},
      outside{.edgesNs = {100, 1000}, .periodNs = 1000};
  EXPECT_EQ(twice.problem(), "the TTL edges are not in ascending order");
  EXPECT_EQ(early.problem(), "a TTL edge lies before 0");
  EXPECT_EQ(odd.problem(), "a repeating TTL signal needs an even number of edges");
  EXPECT_EQ(outside.problem(), "a TTL edge lies outside its period");
}

TEST(TremoluxTriggerSource, TheTtlInputFiresOnItsEdgeEvenBetweenTwoLooks) {
  // A 200-ns high pulse at 2,500 ns, looks 1 us apart: neither look sees it high.
  const TremoluxTtlSignal shortPulse{.high = false, .edgesNs = {2500, 2700}};
  // High at the arm, low from 4,200 ns, high again from 6,000 ns.
  const TremoluxTtlSignal dip{.high = true, .edgesNs = {4200, 6000}};
  struct Case {
    const char* what;
    bool family516;
    std::uint8_t value;
    const TremoluxTtlSignal* signal;
    int fires;
  };
  const Case cases[] = {
      {"/516 rising, short pulse", true, 17, &shortPulse, 3},
      {"/516 falling, short pulse", true, 25, &shortPulse, 3},
      {"/512 rising, short pulse", false, 0xC1, &shortPulse, 3},
      {"/512 falling, short pulse", false, 0xC5, &shortPulse, 3},
      // A level looks at the level only.
      {"/516 high level, short pulse", true, 1, &shortPulse, -1},
      // High from the arm is no rising edge: the one at 6,000 ns is.
      {"/516 rising, dip", true, 17, &dip, 6},
      {"/516 falling, dip", true, 25, &dip, 5},
      {"/512 rising, dip", false, 0xC1, &dip, 6},
      {"/516 low level, dip", true, 9, &dip, 5},
  };
  for (const Case& c : cases) {
    // Armed with the clock halted (looks from 7,000 ns) and with it running (looks from 0).
    for (const bool running : {false, true}) {
      StartTrigger trigger;
      trigger.setEvent(c.family516 ? TriggerEvent::from516(c.value) : TriggerEvent::from512(c.value));
      trigger.setTtlInput(*c.signal);
      ASSERT_TRUE(trigger.watchable()) << c.what;
      constexpr std::int64_t kArmedAt = 7000;
      int fired = -1;
      if (running) {
        trigger.armRunning();
        for (int k = 0; k < 20 && fired < 0; ++k)
          if (trigger.lookRunning({.atNs = 1000LL * k})) fired = k;
      } else {
        FrontEnd frontEnd;
        trigger.arm(kArmedAt, 1000);
        if (const std::optional<std::int64_t> at = trigger.watch(kArmedAt + 20'000, frontEnd, {}))
          fired = static_cast<int>((*at - kArmedAt) / 1000);
      }
      EXPECT_EQ(fired, c.fires) << c.what << (running ? ", running" : ", halted");
    }
  }
}

}  // namespace
}  // namespace sim::tremolux
