#include "drivers/common/engine/trigger_level.h"

namespace drivers::common {

using driver_contract::EventRecord;

namespace {

// Samples are 16 bits wide; so are the level, hysteresis and mask.
std::int32_t asValue(std::uint32_t word, bool isSigned) {
  return isSigned ? static_cast<std::int16_t>(word) : static_cast<std::uint16_t>(word);
}

bool patternFires(const TriggerTest& test, std::uint16_t sample) {
  const std::uint32_t mask = test.hysteresis & 0xFFFF;
  const std::uint32_t pattern = test.level & mask;
  const std::uint32_t v = sample & mask;
  switch (test.condition) {
    case trigger::kAbove: return v > pattern;
    case trigger::kBelow: return v < pattern;
    case trigger::kInside: return v == pattern;
    case trigger::kOutside: return v != pattern;
    default: return false;
  }
}

bool levelFires(const TriggerTest& test, bool& edgeArmed, std::uint16_t sample) {
  const std::int32_t s = asValue(sample, test.isSigned);
  const std::int32_t level = asValue(test.level, test.isSigned);
  const std::int32_t hysteresis = asValue(test.hysteresis, test.isSigned);
  const bool inside = level - hysteresis <= s && s <= level + hysteresis;
  switch (test.condition) {
    case trigger::kRisingEdge:
      if (edgeArmed && s > level) return true;
      if (s < hysteresis) edgeArmed = true;
      return false;
    case trigger::kFallingEdge:
      if (edgeArmed && s < level) return true;
      if (s > hysteresis) edgeArmed = true;
      return false;
    case trigger::kAbove: return s > level;
    case trigger::kBelow: return s < level;
    case trigger::kInside: return inside;
    case trigger::kOutside: return !inside;
    default: return false;
  }
}

}  // namespace

bool triggerFires(const TriggerTest& test, bool& edgeArmed, std::uint16_t sample) {
  return test.kind == TriggerKind::Pattern ? patternFires(test, sample) : levelFires(test, edgeArmed, sample);
}

TriggerTest triggerTestOf(const EventRecord& event) {
  constexpr std::uint32_t kPatternEvent = 8;
  return {event.type == kPatternEvent ? TriggerKind::Pattern : TriggerKind::Level, event.condition, event.level,
          event.hysteresis, event.signedCompare()};
}

bool edgeLevelsHold(const EventRecord& event, bool isSigned) {
  const auto word = [&](std::uint32_t w) -> std::int64_t {
    return isSigned ? static_cast<std::int16_t>(w) : static_cast<std::int64_t>(w);
  };
  switch (event.condition) {
    case trigger::kRisingEdge: return word(event.level) >= word(event.hysteresis);
    case trigger::kFallingEdge: return word(event.hysteresis) >= word(event.level);
    default: return true;
  }
}

}  // namespace drivers::common
