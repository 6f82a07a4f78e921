// The /516's window trigger: the start event opens the window and starts
// its counter; the first stop that happens while it is open closes it, a
// valid stop firing the trigger as it does, an invalid one leaving the
// hardware to wait for the next start. The counter runs out once the window
// has been open longer than the pulse time (registers 20..22, 50-ns ticks,
// as the pulse source times its pulses). Stops are looked at from the look
// after the one that opened the window, and when two happen at one look the
// lower-numbered one decides.
//
// With the driver's window modes (analog channel 1 or the pulse
// comparators, the counter as the third stop): a start on the rising edge
// with stop 1 valid on the falling level and the counter invalid fires on a
// pulse that ends before the pulse time; stop 1 invalid on the falling level
// and the counter valid fires once a pulse outlasts it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "tremolux/trigger_events.h"

namespace sim::tremolux {

class TriggerWindow {
 public:
  static constexpr std::int64_t kTickNs = 50;

  bool open() const { return openedAtNs_.has_value(); }
  bool counterRanOut(std::int64_t atNs, std::int64_t pulseNs) const {
    return openedAtNs_ && atNs - *openedAtNs_ > pulseNs;
  }
  // One look, given which of the four events happened at it; true when a
  // valid stop fired the trigger.
  bool look(const std::array<TriggerEvent, TriggerEvent::kSlots>& events,
            const std::array<bool, TriggerEvent::kSlots>& happened, std::int64_t atNs);
  void close() { openedAtNs_.reset(); }

 private:
  std::optional<std::int64_t> openedAtNs_;
};

}  // namespace sim::tremolux
