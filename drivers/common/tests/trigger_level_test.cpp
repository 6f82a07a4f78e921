#include "drivers/common/trigger_level.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace drivers::common {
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

}  // namespace
}  // namespace drivers::common
