#include "tremolux/start_trigger.h"

#include <algorithm>

namespace sim::tremolux {
namespace {
constexpr unsigned kAnalogSource = 2;
}  // namespace

TriggerCondition StartTrigger::fromMode512(std::uint8_t mode) {
  return {.analog = (mode & 3u) == kAnalogSource, .falling = (mode & 4u) != 0, .edge = true};
}

TriggerCondition StartTrigger::fromEvent516(std::uint8_t event) {
  return {.analog = (event & 7u) == kAnalogSource, .falling = (event & 8u) != 0, .edge = (event & 0x10u) != 0};
}

void StartTrigger::setCondition(const TriggerCondition& condition) {
  condition_ = condition;
  if (!condition.analog) watching_ = false;
}

void StartTrigger::arm(std::int64_t nowNs, std::int64_t periodNs) {
  watching_ = condition_.analog;
  primed_ = false;
  nextNs_ = nowNs;
  periodNs_ = std::max<std::int64_t>(periodNs, 1);
}

std::optional<std::int64_t> StartTrigger::watch(std::int64_t nowNs, FrontEnd& frontEnd, std::uint16_t levelCode) {
  for (std::uint64_t looks = 0; watching_ && nextNs_ <= nowNs && looks < kLookLimit; ++looks) {
    const std::uint16_t input = comparatorCode(frontEnd.upcoming(kWatchedChannel));
    const bool beyond = condition_.falling ? input <= levelCode : input >= levelCode;
    if (beyond && (primed_ || !condition_.edge)) {
      watching_ = false;
      return nextNs_;
    }
    if (!beyond) primed_ = true;
    frontEnd.pass(kWatchedChannel);
    nextNs_ += periodNs_;
  }
  return std::nullopt;
}

}  // namespace sim::tremolux
