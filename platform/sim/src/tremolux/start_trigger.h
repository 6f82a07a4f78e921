// The unit's trigger hardware: one primary source chosen by the /512's
// trigger-mode register (7) or the /516's primary trigger event (register
// 19), a slope and a sense, and the trigger latch it sets when its
// condition is met. The latch drives the processor's flag-in pin, which the
// programs read where they wait for the trigger while already scanning (the
// pre-trigger scans of acquisition mode 3, the /516's complex trigger); a
// software trigger (register 5 = 1) sets it too. Halting the unit clears it.
//
// Sources:
// - the analog comparator between channel 1's input and the level DAC's
//   first output (tremolux/trigger_dac.h), both as 12-bit offset-binary
//   codes over the converter's bipolar span; rising: at or above the level,
//   falling: at or below;
// - the pulse comparators (/516): "not low" is the input at or above DAC A
//   (the low level), "high" at or above DAC B (the high level), "mid" at or
//   above A and below B; a falling slope takes the complement. The pulse
//   timer measures how long that holds, against the pulse time of
//   registers 20..22 (50-ns ticks, low byte first): with a level sense the
//   trigger comes once it has held longer than the pulse time, with an edge
//   sense when a pulse longer than the pulse time ends;
// - the pattern comparator (/516): the 16-bit digital port's bits under the
//   mask of registers 8, 9 against the masked pattern of registers 10, 11,
//   with the comparison of register 12's bits 3..5 (never, <, =, <=, >,
//   !=, >=, always);
// - the processor's flag-out pin (the program decides its trigger);
// - the external TTL input, which nothing drives here.
// An edge condition must first see its input on the other side.
//
// Armed without a running sample clock, the hardware looks at the inputs
// at the sample clock's rate, each look passing a conversion of channel 1;
// the look that fires starts the sample clock at that moment with that
// conversion still to come, so the first scan reads the sample that fired.
// With the clock running (mode 3, or a forced acquisition) each sample
// interrupt is a look, and channel 1's input is what its latest conversion
// read.
#pragma once

#include <cstdint>
#include <optional>

#include "tremolux/front_end.h"

namespace sim::tremolux {

enum class TriggerSource : std::uint8_t { None, Ttl, Analog, Processor, PulseHigh, PulseNotLow, PulseMid, Pattern };

struct TriggerCondition {
  TriggerSource source = TriggerSource::None;
  bool falling = false;
  bool edge = true;  // else a level
};

// What the pulse and pattern sources compare with, from the unit registers.
struct TriggerSettings {
  std::uint32_t pulseTicks = 0;  // 50-ns ticks
  std::uint16_t patternMask = 0, pattern = 0;
  std::uint8_t comparison = 0;
};

// The inputs at one look.
struct TriggerInputs {
  std::int64_t atNs = 0;
  std::uint16_t input = 0;  // channel 1, a converter code
  std::uint16_t levelA = 0, levelB = 0;  // the DAC's outputs, 12-bit codes
  std::uint16_t port = 0;   // the 16-bit digital port
};

// The trigger-flags bit that runs the sample clock without a trigger (the
// program itself decides when its trigger came: the complex trigger), in
// the /512's mode register and the /516's flags alike (both register 7).
inline constexpr std::uint8_t kForceAcquisition = 0x20;

class StartTrigger {
 public:
  static constexpr unsigned kWatchedChannel = 1;
  static constexpr std::uint64_t kLookLimit = 1u << 20;  // looks served at one host look
  static constexpr std::int64_t kTickNs = 50;

  // The /512's trigger-mode register (7): source in bits 0..1 (1 TTL, 2
  // analog, 3 the processor), bit 2 falling; always an edge.
  static TriggerCondition fromMode512(std::uint8_t mode);
  // The /516's primary trigger event (register 19, event bits 5..7 zero):
  // source in bits 0..2, bit 3 falling, bit 4 edge.
  static TriggerCondition fromEvent516(std::uint8_t event);
  static bool isPrimaryEvent(std::uint8_t event) { return (event >> 5) == 0; }
  // The comparator's view of a converter code.
  static std::uint16_t comparatorCode(std::uint16_t sample) { return static_cast<std::uint16_t>((sample ^ 0x8000u) >> 4); }

  void setCondition(const TriggerCondition& condition);
  const TriggerCondition& condition() const { return condition_; }
  void setSettings(const TriggerSettings& settings) { settings_ = settings; }
  // A source the hardware can watch with the sample clock halted.
  bool watchable() const;

  // Looks start now, between sample interrupts of periodNs, with the clock
  // halted until one fires.
  void arm(std::int64_t nowNs, std::int64_t periodNs);
  // Looks come with the sample interrupts of the running clock.
  void armRunning();
  // Halted: no looks, the latch cleared.
  void cancel();
  bool watching() const { return watching_; }
  bool runningWatch() const { return watching_ && running_; }
  // Makes the looks owed by nowNs with the clock halted; the time of the
  // look that fired, if one did.
  std::optional<std::int64_t> watch(std::int64_t nowNs, FrontEnd& frontEnd, TriggerInputs inputs);
  // One look at a sample interrupt of the running clock; true when it fired.
  bool lookRunning(const TriggerInputs& inputs);
  // The software trigger, or the processor's flag out for its own source.
  void fire();
  bool triggered() const { return triggered_; }

 private:
  bool look(const TriggerInputs& inputs);
  bool beyond(const TriggerInputs& inputs) const;
  bool patternMet(std::uint16_t port) const;

  TriggerCondition condition_;
  TriggerSettings settings_;
  bool watching_ = false, running_ = false, triggered_ = false;
  bool primed_ = false;  // an edge has seen the input on the other side
  std::optional<std::int64_t> pulseSince_;  // when the pulse condition began to hold
  std::int64_t nextNs_ = 0, periodNs_ = 1;
};

}  // namespace sim::tremolux
