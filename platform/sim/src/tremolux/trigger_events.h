// What the trigger hardware's registers ask it to watch: the /512's
// trigger-mode register (7) and the /516's four trigger events (register
// 19, written one after another).
//
// A /516 event byte: bits 0..2 the source, bit 3 a falling slope, bit 4 an
// edge (else a level), bits 5..7 what the event does. Bits 6..7 pick the
// event's slot: 0 the primary event or the window's start, 1..3 the
// window's three stops; bit 5 makes slot 0 a start and a stop invalid. In
// slot 3 source 1 is the window's counter, not the TTL input.
#pragma once

#include <cstdint>

namespace sim::tremolux {

enum class TriggerSource : std::uint8_t {
  None,
  Ttl,
  Analog,
  Processor,
  PulseHigh,
  PulseNotLow,
  PulseMid,
  Pattern,
  Counter,  // the window's counter has run out
};

struct TriggerCondition {
  TriggerSource source = TriggerSource::None;
  bool falling = false;
  bool edge = true;  // else a level
};

enum class TriggerEventKind : std::uint8_t {
  Primary,
  Start,
  Stop1Valid,
  Stop1Invalid,
  Stop2Valid,
  Stop2Invalid,
  Stop3Valid,
  Stop3Invalid,
};

struct TriggerEvent {
  static constexpr unsigned kSlots = 4;
  TriggerEventKind kind = TriggerEventKind::Primary;
  TriggerCondition condition{};

  unsigned slot() const { return static_cast<unsigned>(kind) >> 1; }
  bool opensWindow() const { return kind == TriggerEventKind::Start; }
  // A stop that fires the trigger as it closes the window (else it closes
  // the window without firing).
  bool validStop() const { return slot() != 0 && (static_cast<unsigned>(kind) & 1) == 0; }

  // The /516's event byte.
  static TriggerEvent from516(std::uint8_t byte);
  // The /512's trigger-mode register: source in bits 0..1 (1 TTL, 2 analog,
  // 3 the processor), bit 2 falling; always a primary edge.
  static TriggerEvent from512(std::uint8_t mode);
};

}  // namespace sim::tremolux
