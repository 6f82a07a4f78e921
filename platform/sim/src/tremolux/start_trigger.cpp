#include "tremolux/start_trigger.h"

#include <algorithm>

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

TriggerCondition StartTrigger::fromMode512(std::uint8_t mode) {
  return {.source = kSources512[mode & 3u], .falling = (mode & 4u) != 0, .edge = true};
}

TriggerCondition StartTrigger::fromEvent516(std::uint8_t event) {
  return {.source = kSources516[event & 7u], .falling = (event & 8u) != 0, .edge = (event & 0x10u) != 0};
}

void StartTrigger::setCondition(const TriggerCondition& condition) {
  condition_ = condition;
  if (!watchable() && !running_) watching_ = false;
}

bool StartTrigger::watchable() const {
  const TriggerSource s = condition_.source;
  return s == TriggerSource::Analog || s == TriggerSource::Pattern || isPulse(s);
}

void StartTrigger::arm(std::int64_t nowNs, std::int64_t periodNs) {
  cancel();
  watching_ = watchable();
  nextNs_ = nowNs;
  periodNs_ = std::max<std::int64_t>(periodNs, 1);
}

void StartTrigger::armRunning() {
  cancel();
  watching_ = running_ = true;
}

void StartTrigger::cancel() {
  watching_ = running_ = triggered_ = primed_ = false;
  pulseSince_.reset();
}

void StartTrigger::fire() {
  triggered_ = true;
  watching_ = false;
}

bool StartTrigger::patternMet(std::uint16_t port) const {
  const std::uint16_t mask = settings_.patternMask;
  return compare(settings_.comparison, static_cast<std::uint16_t>(port & mask), static_cast<std::uint16_t>(settings_.pattern & mask));
}

bool StartTrigger::beyond(const TriggerInputs& in) const {
  const std::uint16_t code = comparatorCode(in.input);
  bool met = false;
  switch (condition_.source) {
    case TriggerSource::Analog: return condition_.falling ? code <= in.levelA : code >= in.levelA;
    case TriggerSource::PulseNotLow: met = code >= in.levelA; break;
    case TriggerSource::PulseHigh: met = code >= in.levelB; break;
    case TriggerSource::PulseMid: met = code >= in.levelA && code < in.levelB; break;
    case TriggerSource::Pattern: met = patternMet(in.port); break;
    default: return false;
  }
  return condition_.falling ? !met : met;
}

bool StartTrigger::look(const TriggerInputs& in) {
  const bool held = beyond(in);
  if (isPulse(condition_.source)) {
    const std::int64_t pulseNs = std::int64_t{settings_.pulseTicks} * kTickNs;
    if (held) {
      // An edge needs the whole pulse: one that began before the first low was seen does not count.
      if (!pulseSince_ && (primed_ || !condition_.edge)) pulseSince_ = in.atNs;
      if (!condition_.edge && pulseSince_ && in.atNs - *pulseSince_ > pulseNs) return true;
      return false;
    }
    const bool longEnough = pulseSince_ && in.atNs - *pulseSince_ > pulseNs;
    pulseSince_.reset();
    primed_ = true;
    return condition_.edge && longEnough;
  }
  if (held && (primed_ || !condition_.edge)) return true;
  if (!held) primed_ = true;
  return false;
}

std::optional<std::int64_t> StartTrigger::watch(std::int64_t nowNs, FrontEnd& frontEnd, TriggerInputs inputs) {
  for (std::uint64_t looks = 0; watching_ && !running_ && nextNs_ <= nowNs && looks < kLookLimit; ++looks) {
    inputs.atNs = nextNs_;
    inputs.input = frontEnd.upcoming(kWatchedChannel);
    if (look(inputs)) {
      fire();
      return nextNs_;
    }
    frontEnd.pass(kWatchedChannel);
    nextNs_ += periodNs_;
  }
  return std::nullopt;
}

bool StartTrigger::lookRunning(const TriggerInputs& inputs) {
  if (!runningWatch() || !watchable() || !look(inputs)) return false;
  fire();
  return true;
}

}  // namespace sim::tremolux
