// The unit's analog start trigger: a comparator between channel 1's input
// and the first output of the level DAC (tremolux/trigger_dac.h), both as
// 12-bit offset-binary codes over the converter's bipolar span. Armed
// without a running sample clock, it watches the input at the sample
// clock's rate, each look a conversion of channel 1; the look that meets
// the condition is the trigger, and the sample clock starts at that moment
// with that conversion still to come, so the first scan reads the sample
// that fired. Rising: at or above the level; falling: at or below. An edge
// condition must first see the input on the other side of the level.
#pragma once

#include <cstdint>
#include <optional>

#include "tremolux/front_end.h"

namespace sim::tremolux {

struct TriggerCondition {
  bool analog = false;  // the analog comparator is the start's source
  bool falling = false;
  bool edge = true;  // else a level
};

// The trigger-flags bit that runs the sample clock without a trigger (the
// program itself decides when its trigger came: the complex trigger), in
// the /512's mode register and the /516's flags alike (both register 7).
inline constexpr std::uint8_t kForceAcquisition = 0x20;

class StartTrigger {
 public:
  static constexpr unsigned kWatchedChannel = 1;
  static constexpr std::uint64_t kLookLimit = 1u << 20;  // looks served at one host look

  // The /512's trigger-mode register (7): source in bits 0..1 (2 analog),
  // bit 2 falling; always an edge.
  static TriggerCondition fromMode512(std::uint8_t mode);
  // The /516's primary trigger event (register 19, event bits 5..7 zero):
  // source in bits 0..2 (2 channel 1 analog), bit 3 falling, bit 4 edge.
  static TriggerCondition fromEvent516(std::uint8_t event);
  static bool isPrimaryEvent(std::uint8_t event) { return (event >> 5) == 0; }

  void setCondition(const TriggerCondition& condition);
  const TriggerCondition& condition() const { return condition_; }
  // The watch starts now; periodNs is the sample clock's period.
  void arm(std::int64_t nowNs, std::int64_t periodNs);
  void cancel() { watching_ = false; }
  bool watching() const { return watching_; }
  // Makes the looks owed by nowNs; the time of the look that fired, if one did.
  std::optional<std::int64_t> watch(std::int64_t nowNs, FrontEnd& frontEnd, std::uint16_t levelCode);
  // The comparator's view of a converter code.
  static std::uint16_t comparatorCode(std::uint16_t sample) { return static_cast<std::uint16_t>((sample ^ 0x8000u) >> 4); }

 private:
  TriggerCondition condition_;
  bool watching_ = false;
  bool primed_ = false;  // an edge has seen the input on the other side
  std::int64_t nextNs_ = 0, periodNs_ = 1;
};

}  // namespace sim::tremolux
