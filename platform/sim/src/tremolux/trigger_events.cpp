/*
 * Decodes the trigger register bytes of both models into TriggerEvent values, looking the source
 * up in a per-model table by the low bits.
 */
#include "tremolux/trigger_events.h"

namespace sim::tremolux {
namespace {

// The /512's mode register sources by bits 0..1.
constexpr TriggerSource kSources512[4] = {TriggerSource::None, TriggerSource::Ttl, TriggerSource::Analog,
                                          TriggerSource::Processor};
// The /516's event sources by bits 0..2.
constexpr TriggerSource kSources516[8] = {TriggerSource::None,      TriggerSource::Ttl,
                                          TriggerSource::Analog,    TriggerSource::Processor,
                                          TriggerSource::PulseHigh, TriggerSource::PulseNotLow,
                                          TriggerSource::PulseMid,  TriggerSource::Pattern};
constexpr unsigned kCounterSlot = 3;

}  // namespace

TriggerEvent TriggerEvent::from516(std::uint8_t byte) {
  TriggerEvent event;
  event.kind = static_cast<TriggerEventKind>(byte >> 5);
  TriggerSource source = kSources516[byte & 7u];
  // slot() reads the kind, so the kind has to be set first. Byte 0xF1 gives kind 7 (Stop3Invalid),
  // slot 3 and source bits 1, which turns Ttl into Counter.
  if (event.slot() == kCounterSlot && source == TriggerSource::Ttl) source = TriggerSource::Counter;
  event.condition = {.source = source, .falling = (byte & 8u) != 0, .edge = (byte & 0x10u) != 0};
  return event;
}

TriggerEvent TriggerEvent::from512(std::uint8_t mode) {
  // Mode 6 is an analog source on the falling slope; bits above bit 2 are ignored here.
  return {.kind = TriggerEventKind::Primary,
          .condition = {.source = kSources512[mode & 3u], .falling = (mode & 4u) != 0, .edge = true}};
}

}  // namespace sim::tremolux
