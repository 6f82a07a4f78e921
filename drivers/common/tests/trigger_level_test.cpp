#include "drivers/common/engine/trigger_level.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace drivers::common {

using driver_contract::EventRecord;

namespace {

using namespace trigger;

struct TriggerCase {
  const char* name;
  TriggerTest test;
  std::vector<std::uint16_t> samples;
  const char* fires;  // per sample: 'F' fires, '.' does not
};

constexpr auto kLevel = TriggerKind::Level;
constexpr auto kPattern = TriggerKind::Pattern;

// Pattern cases: mask 0x00F0 and level 0x00A5 make the pattern 0x00A0;
// the samples' masked values are equal, above, below, equal.
const std::vector<std::uint16_t> kPatternSamples{0x0FA0, 0x00B0, 0x0090, 0x12A7};

const TriggerCase kCases[] = {
    // A rising edge needs a sample below the hysteresis first; the level
    // itself does not fire.
    {"rising edge", {kLevel, kRisingEdge, 1000, 900, false}, {1500, 1000, 800, 1000, 1001}, "....F"},
    {"falling edge", {kLevel, kFallingEdge, 1000, 1100, false}, {500, 1200, 1000, 999}, "...F"},
    {"signed rising edge", {kLevel, kRisingEdge, 0xFFFFFF9C, 0xFFFFFF38, true}, {0x0010, 0xFF00, 0xFF9C, 0xFF9D},
     "...F"},
    {"above, signed", {kLevel, kAbove, 0xFFFFFF9C, 0, true}, {0x8000, 0xFF9C, 0x0010, 0xFFFF}, "..FF"},
    {"above, unsigned", {kLevel, kAbove, 0xFFFFFF9C, 0, false}, {0x8000, 0xFF9C, 0x0010, 0xFFFF}, "...F"},
    {"below", {kLevel, kBelow, 1000, 0, false}, {1000, 999, 1001}, ".F."},
    {"inside the window", {kLevel, kInside, 1000, 50, false}, {949, 950, 1050, 1051}, ".FF."},
    {"outside the window", {kLevel, kOutside, 1000, 50, false}, {949, 950, 1050, 1051}, "F..F"},
    {"signed window round zero", {kLevel, kInside, 0, 10, true}, {0xFFF5, 0xFFF6, 0x000A, 0x000B}, ".FF."},
    {"unknown level condition", {kLevel, 5, 1000, 0, false}, {0, 1000, 0xFFFF}, "..."},
    {"pattern above", {kPattern, kAbove, 0x00A5, 0x00F0, false}, kPatternSamples, ".F.."},
    {"pattern below", {kPattern, kBelow, 0x00A5, 0x00F0, false}, kPatternSamples, "..F."},
    {"pattern equal", {kPattern, kInside, 0x00A5, 0x00F0, false}, kPatternSamples, "F..F"},
    {"pattern different", {kPattern, kOutside, 0x00A5, 0x00F0, false}, kPatternSamples, ".FF."},
    // The sample has 16 bits; so do the mask and the pattern.
    {"pattern of the low 16 bits", {kPattern, kInside, 0x100A5, 0x100F0, false}, {0x00A0}, "F"},
    {"pattern has no edges", {kPattern, kRisingEdge, 0x00A5, 0x00F0, false}, kPatternSamples, "...."},
};

TEST(TriggerLevel, EachConditionFiresOnItsSamples) {
  for (const TriggerCase& c : kCases) {
    bool edgeArmed = false;
    std::string fired;
    for (std::uint16_t sample : c.samples) fired += triggerFires(c.test, edgeArmed, sample) ? 'F' : '.';
    EXPECT_EQ(fired, c.fires) << c.name;
  }
}

// The set-up rule of an edge: the hysteresis on the side the signal comes from.
TEST(TriggerLevel, EdgesAreSetUpTheRightWayRound) {
  struct Case {
    const char* name;
    std::uint32_t condition, level, hysteresis;
    bool isSigned, holds;
  };
  const Case cases[] = {
      {"rising, hysteresis below", kRisingEdge, 0x2000, 0x1000, false, true},
      {"rising, hysteresis at the level", kRisingEdge, 0x2000, 0x2000, false, true},
      {"rising, hysteresis above", kRisingEdge, 0x1000, 0x2000, false, false},
      {"falling, hysteresis above", kFallingEdge, 0x1000, 0x2000, false, true},
      {"falling, hysteresis below", kFallingEdge, 0x2000, 0x1000, false, false},
      {"rising, signed: -1 above -2", kRisingEdge, 0xFFFF, 0xFFFE, true, true},
      {"rising, signed: -1 is not above 1", kRisingEdge, 0xFFFF, 0x0001, true, false},
      {"rising, unsigned words compared whole", kRisingEdge, 0xFFFF, 0x0001, false, true},
      {"a level condition always holds", kAbove, 0x1000, 0x2000, false, true},
  };
  for (const Case& c : cases) {
    EventRecord event;
    event.condition = c.condition;
    event.level = c.level;
    event.hysteresis = c.hysteresis;
    EXPECT_EQ(edgeLevelsHold(event, c.isSigned), c.holds) << c.name;
  }
}

TEST(TriggerLevel, AnEventRecordSaysWhichTestItAsks) {
  EventRecord event;
  event.type = 8;
  event.condition = kInside;
  event.level = 0x00A5;
  event.hysteresis = 0x00F0;
  event.flags = EventRecord::kSignedCompare;
  const TriggerTest pattern = triggerTestOf(event);
  EXPECT_EQ(pattern.kind, TriggerKind::Pattern);
  EXPECT_EQ(pattern.condition, kInside);
  EXPECT_EQ(pattern.level, 0x00A5u);
  EXPECT_EQ(pattern.hysteresis, 0x00F0u);
  EXPECT_TRUE(pattern.isSigned);
  event.type = 6;
  EXPECT_EQ(triggerTestOf(event).kind, TriggerKind::Level);
}

}  // namespace
}  // namespace drivers::common
