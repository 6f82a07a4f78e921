/*
 * Decides when the trigger fires. Arming clears the old state and chooses one of two paths: with
 * the sample clock halted, watch catches up on the looks owed so far; with it running, lookRunning
 * makes one look per call. Both go through look, which picks the window, the pulse timer or a
 * plain condition, and both latch a hit through fire. Edges and pulse lengths depend on state kept
 * from the previous look, so looks must come in time order.
 */
#include "tremolux/start_trigger.h"

#include <algorithm>

namespace sim::tremolux {
namespace {

bool isPulse(TriggerSource source) {
  return source == TriggerSource::PulseHigh || source == TriggerSource::PulseNotLow || source == TriggerSource::PulseMid;
}

// Register 12's comparisons, bits 3..5.
bool compare(unsigned comparison, std::uint16_t port, std::uint16_t pattern) {
  switch (comparison & 7) {
    case 1: return port < pattern;
    case 2: return port == pattern;
    case 3: return port <= pattern;
    case 4: return port > pattern;
    case 5: return port != pattern;
    case 6: return port >= pattern;
    case 7: return true;
    default: return false;
  }
}

}  // namespace

void StartTrigger::setEvent(const TriggerEvent& event) {
  events_.at(event.slot()) = event;
  // A source that cannot be watched ends a watch with the clock halted; a running watch stays on,
  // and lookRunning checks the source itself.
  if (!watchable() && !running_) watching_ = false;
}

bool StartTrigger::watchable() const {
  const TriggerSource s = events_[0].condition.source;
  return s == TriggerSource::Analog || s == TriggerSource::Pattern || s == TriggerSource::Ttl || isPulse(s);
}

void StartTrigger::arm(std::int64_t nowNs, std::int64_t periodNs) {
  cancel();
  watching_ = watchable();
  nextNs_ = originNs_ = lastLookNs_ = nowNs;
  // At least 1 ns, since watch steps by this period and would otherwise not advance.
  periodNs_ = std::max<std::int64_t>(periodNs, 1);
}

void StartTrigger::armRunning() {
  cancel();
  watching_ = running_ = true;
  originNs_ = lastLookNs_ = 0;
}

void StartTrigger::cancel() {
  watching_ = running_ = triggered_ = primed_ = false;
  pulseSince_.reset();
  // Starting as met keeps a condition that already holds at the first look from counting as an
  // edge.
  lastMet_.fill(true);
  window_.close();
}

void StartTrigger::fire() {
  triggered_ = true;
  watching_ = false;
}

bool StartTrigger::patternMet(std::uint16_t port) const {
  const std::uint16_t mask = settings_.patternMask;
  // Both sides are masked: with mask 0x00FF, port 0x1234 equals pattern 0x5634. A zero mask
  // compares 0 with 0.
  return compare(settings_.comparison, static_cast<std::uint16_t>(port & mask), static_cast<std::uint16_t>(settings_.pattern & mask));
}

bool StartTrigger::met(const TriggerCondition& condition, const TriggerInputs& in) const {
  const std::uint16_t code = comparatorCode(in.input);
  bool met = false;
  switch (condition.source) {
    // Returns directly because falling is not the complement here: a code equal to the level meets
    // both slopes.
    case TriggerSource::Analog: return condition.falling ? code <= in.levelA : code >= in.levelA;
    case TriggerSource::Counter: return window_.counterRanOut(in.atNs, pulseNs());
    case TriggerSource::Ttl: met = ttl_.levelAt(in.atNs - originNs_); break;
    case TriggerSource::PulseNotLow: met = code >= in.levelA; break;
    case TriggerSource::PulseHigh: met = code >= in.levelB; break;
    case TriggerSource::PulseMid: met = code >= in.levelA && code < in.levelB; break;
    case TriggerSource::Pattern: met = patternMet(in.port); break;
    default: return false;
  }
  return condition.falling ? !met : met;
}

bool StartTrigger::happens(unsigned slot, const TriggerInputs& in) {
  const TriggerCondition& c = events_[slot].condition;
  const bool now = met(c, in);
  // The TTL input's edge detector sees edges between looks as well.
  const bool became = c.source == TriggerSource::Ttl
                          ? ttl_.wentBetween(lastLookNs_ - originNs_, in.atNs - originNs_, !c.falling)
                          : now && !lastMet_[slot];
  lastMet_[slot] = now;
  return c.edge ? became : now;
}

// The primary pulse source times its pulses itself.
bool StartTrigger::lookPulse(bool held, std::int64_t atNs) {
  const bool edge = events_[0].condition.edge;
  if (held) {
    // An edge needs the whole pulse: one that began before the first low was seen does not count.
    if (!pulseSince_ && (primed_ || !edge)) pulseSince_ = atNs;
    // A level fires while the input is still held, and only past the pulse time: with 1000 ns, a
    // hold of exactly 1000 ns is not enough.
    return !edge && pulseSince_ && atNs - *pulseSince_ > pulseNs();
  }
  const bool longEnough = pulseSince_ && atNs - *pulseSince_ > pulseNs();
  pulseSince_.reset();
  primed_ = true;
  return edge && longEnough;
}

bool StartTrigger::look(const TriggerInputs& in) {
  bool fired = false;
  if (windowed()) {
    std::array<bool, TriggerEvent::kSlots> happened{};
    // Evaluates every slot at each look, so the edge memory of each one stays current.
    for (unsigned slot = 0; slot < TriggerEvent::kSlots; ++slot) happened[slot] = happens(slot, in);
    fired = window_.look(events_, happened, in.atNs);
  } else if (isPulse(events_[0].condition.source)) {
    fired = lookPulse(met(events_[0].condition, in), in.atNs);
  } else {
    fired = happens(0, in);
  }
  lastLookNs_ = in.atNs;
  return fired;
}

std::optional<std::int64_t> StartTrigger::watch(std::int64_t nowNs, FrontEnd& frontEnd, TriggerInputs inputs) {
  // Armed at 0 with a 1000-ns period, a call at 2500 looks at 0, 1000 and 2000 and leaves 3000 as
  // the next. Looks beyond the limit stay owed to the next call.
  for (std::uint64_t looks = 0; watching_ && !running_ && nextNs_ <= nowNs && looks < kLookLimit; ++looks) {
    inputs.atNs = nextNs_;
    inputs.input = frontEnd.upcoming(kWatchedChannel);
    if (look(inputs)) {
      fire();
      // Returns before the conversion is passed, so the sample that fired is still the upcoming
      // one.
      return nextNs_;
    }
    frontEnd.pass(kWatchedChannel);
    nextNs_ += periodNs_;
  }
  return std::nullopt;
}

bool StartTrigger::lookRunning(const TriggerInputs& inputs) {
  // The look comes last because it updates the edge and pulse state, which must not change when no
  // running watch is active.
  if (!runningWatch() || !watchable() || !look(inputs)) return false;
  fire();
  return true;
}

}  // namespace sim::tremolux
