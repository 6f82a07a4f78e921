#include "tremolux/sample_pacer.h"

#include <algorithm>

namespace sim::tremolux {
namespace {

constexpr std::int64_t kStepNs = 50;

}  // namespace

void SamplePacer::start(std::uint8_t pacerCount) {
  periodNs_ = (std::int64_t{pacerCount} + 2) * kStepNs;
  since_ = clock_() * kNanosecondsPerTick;
  running_ = true;
}

std::uint64_t SamplePacer::owed() {
  if (!running_) return 0;
  const std::int64_t now = clock_() * kNanosecondsPerTick;
  const auto due = static_cast<std::uint64_t>(std::max<std::int64_t>(0, (now - since_) / periodNs_));
  const std::uint64_t served = std::min(due, kCatchUpLimit);
  since_ += static_cast<std::int64_t>(served) * periodNs_;
  return served;
}

}  // namespace sim::tremolux
