#include "tremolux/sample_pacer.h"

#include <algorithm>

namespace sim::tremolux {
namespace {

// Steps of the /512's shift-register counter from a loaded count: it runs
// to the state 20 shifts before 79, so 79 takes 20 steps (1 us), each count
// shifted k times after 79 takes 20 + k, and 125 (10 shifts before 79) 10.
// The all-ones state never shifts out and counts as 79.
std::int64_t shiftRegisterSteps(std::uint8_t count) {
  constexpr std::uint8_t kOneMicrosecond = 79;
  constexpr std::int64_t kBaseSteps = 20, kStates = 127;
  std::uint8_t state = kOneMicrosecond;
  const std::uint8_t wanted = count & 0x7F;
  for (std::int64_t k = 0; k < kStates; ++k) {
    if (state == wanted) {
      const std::int64_t steps = (k + kBaseSteps) % kStates;
      return steps == 0 ? kStates : steps;
    }
    const unsigned feedback = 1u ^ ((state >> 6 & 1u) ^ (state >> 5 & 1u));
    state = static_cast<std::uint8_t>((state << 1 & 0x7F) | feedback);
  }
  return kBaseSteps;
}

}  // namespace

std::int64_t SamplePacer::periodNs(std::uint8_t pacerCount) const {
  if (externalNs_) return *externalNs_;
  if (counter_ == Counter::ShiftRegister) return shiftRegisterSteps(pacerCount) * kStepNs;
  return (std::int64_t{pacerCount} + 2) * kStepNs;
}

void SamplePacer::startAt(std::uint8_t pacerCount, std::int64_t atNs) {
  periodNs_ = periodNs(pacerCount);
  since_ = atNs;
  running_ = true;
  stopping_ = false;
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
