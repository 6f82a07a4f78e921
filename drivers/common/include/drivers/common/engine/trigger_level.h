// The level, edge and pattern test of a start or stop event on one sample
// of its trigger channel, as every engine's acquisition step runs it.
//
// A level event compares the sample with the level (and the hysteresis,
// for edges and windows), as signed or unsigned 16-bit values. A pattern
// event compares the sample's bits under a mask (the hysteresis word) with
// the level's bits under that mask.
#pragma once

#include <cstdint>

#include "driver_contract/event_record.h"

namespace drivers::common {

enum class TriggerKind { Level, Pattern };

// Conditions. The edges fire only once armed: a rising edge arms when the
// sample drops below the hysteresis, a falling edge when it rises above it.
namespace trigger {
inline constexpr std::uint32_t kRisingEdge = 0;
inline constexpr std::uint32_t kFallingEdge = 1;
inline constexpr std::uint32_t kAbove = 2;
inline constexpr std::uint32_t kBelow = 3;
inline constexpr std::uint32_t kInside = 8;   // level - hysteresis <= sample <= level + hysteresis
inline constexpr std::uint32_t kOutside = 9;  // outside that window
}  // namespace trigger

// What an event's record says about the test.
struct TriggerTest {
  TriggerKind kind = TriggerKind::Level;
  std::uint32_t condition = 0;
  std::uint32_t level = 0;
  std::uint32_t hysteresis = 0;  // the mask of a pattern
  bool isSigned = false;         // level events only
};

// The test a start or stop event's record asks for: a pattern for event
// type 8 (the channel's bits), a level for any other.
TriggerTest triggerTestOf(const driver_contract::EventRecord& event);

// Whether `sample` fires the event. `edgeArmed` is the event's edge state:
// set by an edge condition's arming sample, cleared by the engine when it
// sets the event up. An unknown condition never fires.
bool triggerFires(const TriggerTest& test, bool& edgeArmed, std::uint16_t sample);

// Whether an edge event is set up the right way round, as the engines check
// it when the acquisition is configured: a rising edge's hysteresis at or
// below its level, a falling edge's at or above it (the words compared whole,
// or as signed 16-bit values when `isSigned`). Any other condition holds.
bool edgeLevelsHold(const driver_contract::EventRecord& event, bool isSigned);

}  // namespace drivers::common
