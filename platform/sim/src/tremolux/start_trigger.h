// The unit's trigger hardware: one primary source chosen by the /512's
// trigger-mode register (7) or the /516's primary trigger event (register
// 19), a slope and a sense, or the /516's window of a start and three stop
// events (tremolux/trigger_events.h, tremolux/trigger_window.h), and the
// trigger latch it sets when its condition is met. The latch drives the
// processor's flag-in pin, which the programs read where they wait for the
// trigger while already scanning (the pre-trigger scans of acquisition
// mode 3, the /516's complex trigger); a software trigger (register 5 = 1)
// sets it too. Halting the unit clears it.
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
//   sense when a pulse longer than the pulse time ends (a window's events
//   take the comparators alone: the window's counter times them);
// - the pattern comparator (/516): the 16-bit digital port's bits under the
//   mask of registers 8, 9 against the masked pattern of registers 10, 11,
//   with the comparison of register 12's bits 3..5 (never, <, =, <=, >,
//   !=, >=, always);
// - the processor's flag-out pin (the program decides its trigger);
// - the external TTL input (sim::TremoluxTtlSignal): every edge counts, also
//   one between two looks;
// - in a window's last stop, the window's counter.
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

#include <array>
#include <cstdint>
#include <optional>

#include "sim/tremolux.h"
#include "tremolux/front_end.h"
#include "tremolux/trigger_events.h"
#include "tremolux/trigger_window.h"

namespace sim::tremolux {

// What the pulse and pattern sources and the window's counter compare
// with, from the unit registers.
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
// The bit that re-arms the trigger each time the program halts the sample
// clock at the end of its post-trigger block (acquisition mode 1), in the
// same register of both families.
inline constexpr std::uint8_t kAutoRearm = 0x10;

class StartTrigger {
 public:
  static constexpr unsigned kWatchedChannel = 1;
  static constexpr std::uint64_t kLookLimit = 1u << 20;  // looks served at one host look
  static constexpr std::int64_t kTickNs = TriggerWindow::kTickNs;

  // The comparator's view of a converter code.
  static std::uint16_t comparatorCode(std::uint16_t sample) { return static_cast<std::uint16_t>((sample ^ 0x8000u) >> 4); }

  // A primary condition alone (the /512's mode register).
  void setCondition(const TriggerCondition& condition) { setEvent({.kind = TriggerEventKind::Primary, .condition = condition}); }
  // One event into its slot (the /516's register 19).
  void setEvent(const TriggerEvent& event);
  const TriggerEvent& event(unsigned slot) const { return events_.at(slot); }
  const TriggerCondition& condition() const { return events_[0].condition; }
  // Slot 0 holds a window's start: the four events make the trigger.
  bool windowed() const { return events_[0].opensWindow(); }
  void setSettings(const TriggerSettings& settings) { settings_ = settings; }
  void setTtlInput(const TremoluxTtlSignal& signal) { ttl_ = signal; }
  const TremoluxTtlSignal& ttlInput() const { return ttl_; }
  // A source the hardware can watch with the sample clock halted.
  bool watchable() const;

  // Looks start now, between sample interrupts of periodNs, with the clock
  // halted until one fires.
  void arm(std::int64_t nowNs, std::int64_t periodNs);
  // Looks come with the sample interrupts of the running clock (their
  // times count from the clock's start).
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
  bool met(const TriggerCondition& condition, const TriggerInputs& inputs) const;
  // Whether slot's event happens at this look: a level while it is met, an
  // edge when it became met since the last look.
  bool happens(unsigned slot, const TriggerInputs& inputs);
  bool lookPulse(bool held, std::int64_t atNs);
  bool patternMet(std::uint16_t port) const;
  std::int64_t pulseNs() const { return std::int64_t{settings_.pulseTicks} * kTickNs; }

  std::array<TriggerEvent, TriggerEvent::kSlots> events_{};
  TriggerSettings settings_;
  TremoluxTtlSignal ttl_;
  TriggerWindow window_;
  bool watching_ = false, running_ = false, triggered_ = false;
  // Each slot's condition at the last look; an edge must first see it unmet.
  std::array<bool, TriggerEvent::kSlots> lastMet_{true, true, true, true};
  bool primed_ = false;  // the primary pulse source has seen its input on the other side
  std::optional<std::int64_t> pulseSince_;  // when the pulse condition began to hold
  std::int64_t originNs_ = 0;  // the looks' start, the TTL signal's 0
  std::int64_t lastLookNs_ = 0;
  std::int64_t nextNs_ = 0, periodNs_ = 1;
};

}  // namespace sim::tremolux
