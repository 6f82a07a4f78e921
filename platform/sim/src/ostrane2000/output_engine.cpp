#include "output_engine.h"

#include <algorithm>

#include "kernel/clock.h"

namespace sim::ostrane2000 {

namespace {
constexpr std::int64_t kTicksPerPacerCount = kernel::kTicksPerSecond / 100'000;  // 10 us units
constexpr std::uint16_t kCommandMask = 0xF0;
constexpr std::uint16_t kCommandRun = 0x10;
constexpr std::uint16_t kRunStart = 0x01;
constexpr std::uint16_t kExternalClock = 0x02;
constexpr std::uint16_t kAcquisitionClock = 0x04;
constexpr std::uint16_t kClockRisingEdge = 0x100;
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
  acquisitionTicks_ = 0;
}

void OutputEngine::setBusy(std::uint16_t bits) {
  for (int i = 1; i < 8; ++i)
    if ((bits & (1u << i)) != 0) busyReads_[i] = kBusyReads;
}

std::uint16_t OutputEngine::status() const {
  std::uint16_t value = fifo_.empty() ? 0 : kDacStatusFifoPrimed;
  for (int i = 1; i < 8; ++i)
    if (busyReads_[i] > 0) value |= static_cast<std::uint16_t>(1u << i);
  return value;
}

std::uint16_t OutputEngine::readStatus() {
  const std::uint16_t value = status();
  if (!busyStuck)
    for (int& reads : busyReads_) reads = std::max(reads - 1, 0);
  return value;
}

void OutputEngine::writeDac(unsigned n, std::uint16_t value) {
  const std::uint16_t bit = static_cast<std::uint16_t>(kDacStatusDacBusy0 << n);
  if (busy(bit)) return;
  record(n, value);
  setBusy(bit);
}

void OutputEngine::record(unsigned channel, std::uint16_t value) {
  last_[channel] = value;
  auto& history = history_[channel];
  history.push_back(value);
  if (history.size() > kHistoryLimit) history.pop_front();
}

void OutputEngine::writeReferenceDac(std::uint16_t value) {
  if (busy(kDacStatusRefBusy)) return;
  setBusy(kDacStatusRefBusy);
  if ((value & kRefPositive) != 0)
    positiveRef_ = value & 0xFF;
  else
    negativeRef_ = value & 0xFF;
}

void OutputEngine::writeTriggerDac(std::uint16_t value) {
  if (busy(kDacStatusTrigDacBusy)) return;
  setBusy(kDacStatusTrigDacBusy);
  if ((value & kTrigThresholdBit) != 0)
    threshold_ = value & 0xFFF;
  else
    hysteresis_ = value & 0xFFF;
}

std::size_t OutputEngine::enabledCount() const {
  return static_cast<std::size_t>(std::count(enabled_.begin(), enabled_.end(), true));
}

std::uint64_t OutputEngine::owed(std::int64_t now) const {
  if (!running_ || enabledCount() == 0) return 0;
  if ((clock_ & kAcquisitionClock) != 0) return acquisitionTicks_;
  if ((clock_ & kExternalClock) != 0) {
    PulseTrain train = external_;
    train.rising = (clock_ & kClockRisingEdge) != 0;
    return train.edges(startTick_, now);
  }
  const std::int64_t period = (static_cast<std::int64_t>(divisor_) + 1) * kTicksPerPacerCount;
  return PulseTrain{startTick_, period, true}.edges(startTick_, now);
}

std::size_t OutputEngine::run(std::int64_t now, std::size_t limit) {
  const std::uint64_t due = owed(now);
  const std::size_t width = enabledCount();
  std::size_t ran = 0;
  while (updatesThisRun_ < due && fifo_.size() >= width && ran < limit) {
    for (unsigned channel = 0; channel < kOutputChannels; ++channel) {
      if (!enabled_[channel]) continue;
      record(channel, fifo_.front());
      fifo_.pop_front();
    }
    ++updates_;
    ++updatesThisRun_;
    ++ran;
  }
  return ran;
}

void OutputEngine::checkUnderrun(std::int64_t now, bool feeding) {
  if (owed(now) > updatesThisRun_ && fifo_.size() < enabledCount() && !feeding) {
    underrun_ = true;
    running_ = false;
  }
}

}  // namespace sim::ostrane2000
