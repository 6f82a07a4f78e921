#include "output_engine.h"

#include <algorithm>

#include "kernel/clock.h"

namespace sim::ostrane2000 {

namespace {
constexpr std::int64_t kTicksPerPacerCount = kernel::kTicksPerSecond / 100'000;  // 10 us units
constexpr std::uint16_t kCommandMask = 0xF0;
constexpr std::uint16_t kCommandRun = 0x10;
constexpr std::uint16_t kRunStart = 0x01;
constexpr std::uint16_t kExternalClockBits = 0x06;
constexpr std::uint16_t kRefPositive = 0x100;
constexpr std::uint16_t kTrigThresholdBit = 0x8000;
}  // namespace

void OutputEngine::writeControl(std::uint16_t value, std::int64_t now) {
  if (value == kDacReset) {
    running_ = false;
    underrun_ = false;
    fifo_.clear();
    updates_ = 0;
    return;
  }
  const std::uint16_t command = value & kCommandMask;
  if (command == kCommandRun) {
    clock_ = value;
    if ((value & kRunStart) != 0)
      start(now);
    else
      running_ = false;
    return;
  }
  // Channel control words 0x2_ .. 0x6_: bit 0 puts the channel in the engine.
  if (command >= 0x20 && command <= 0x60) enabled_[(command >> 4) - 2] = (value & 1) != 0;
}

void OutputEngine::start(std::int64_t now) {
  if (running_) return;
  running_ = true;
  underrun_ = false;
  startTick_ = now;
  updatesThisRun_ = 0;
}

void OutputEngine::record(unsigned channel, std::uint16_t value) {
  last_[channel] = value;
  auto& history = history_[channel];
  history.push_back(value);
  if (history.size() > kHistoryLimit) history.pop_front();
}

void OutputEngine::writeReferenceDac(std::uint16_t value) {
  if ((value & kRefPositive) != 0)
    positiveRef_ = value & 0xFF;
  else
    negativeRef_ = value & 0xFF;
}

void OutputEngine::writeTriggerDac(std::uint16_t value) {
  if ((value & kTrigThresholdBit) != 0)
    threshold_ = value & 0xFFF;
  else
    hysteresis_ = value & 0xFFF;
}

std::size_t OutputEngine::enabledCount() const {
  return static_cast<std::size_t>(std::count(enabled_.begin(), enabled_.end(), true));
}

std::uint64_t OutputEngine::owed(std::int64_t now) const {
  // External clocks are not simulated: they never tick.
  if (!running_ || (clock_ & kExternalClockBits) != 0 || now <= startTick_ || enabledCount() == 0) return 0;
  const std::int64_t period = (static_cast<std::int64_t>(divisor_) + 1) * kTicksPerPacerCount;
  return static_cast<std::uint64_t>((now - startTick_) / period);
}

bool OutputEngine::run(std::int64_t now) {
  const std::uint64_t due = owed(now);
  const std::size_t width = enabledCount();
  bool ran = false;
  while (updatesThisRun_ < due && fifo_.size() >= width) {
    for (unsigned channel = 0; channel < kOutputChannels; ++channel) {
      if (!enabled_[channel]) continue;
      record(channel, fifo_.front());
      fifo_.pop_front();
    }
    ++updates_;
    ++updatesThisRun_;
    ran = true;
  }
  return ran;
}

void OutputEngine::checkUnderrun(std::int64_t now) {
  if (owed(now) > updatesThisRun_) {
    underrun_ = true;
    running_ = false;
  }
}

}  // namespace sim::ostrane2000
