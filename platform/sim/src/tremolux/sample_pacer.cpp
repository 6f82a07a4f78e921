#include "tremolux/sample_pacer.h"

#include <algorithm>

namespace sim::tremolux {

void SamplePacer::startAt(std::uint8_t pacerCount, std::int64_t atNs) {
  periodNs_ = periodNs(pacerCount);
  since_ = atNs;
  running_ = true;
}

std::uint64_t SamplePacer::owed() {
  if (!running_) return 0;
  const std::int64_t now = nowNs();
  const auto due = static_cast<std::uint64_t>(std::max<std::int64_t>(0, (now - since_) / periodNs_));
  const std::uint64_t served = std::min(due, kCatchUpLimit);
  since_ += static_cast<std::int64_t>(served) * periodNs_;
  return served;
}

}  // namespace sim::tremolux
