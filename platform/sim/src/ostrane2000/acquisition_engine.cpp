#include "acquisition_engine.h"

#include <algorithm>

#include "kernel/clock.h"
#include "sim/ostrane2000_registers.h"

namespace sim::ostrane2000 {

namespace {
constexpr std::uint16_t kMuxMask = 0x07;
constexpr std::uint16_t kMuxHighBank = 0x40;
constexpr std::int64_t kTicksPerPacerCount = kernel::kTicksPerSecond / 1'000'000;  // 1 MHz base
constexpr std::uint16_t kSelectOutputStart = 0x04;
constexpr std::uint16_t kCommandMask = 0xF0;
constexpr std::uint16_t kCommandFifo = 0x10;
constexpr std::uint16_t kCommandPacerLoad = 0x60;
}  // namespace

unsigned ScanEntry::analogChannel() const {
  const unsigned within = (c >> 6) & 3;
  const bool high = (d & kMuxHighBank) != 0;
  switch (d & kMuxMask) {
    case 1: return (high ? 8 : 0) + within;
    case 2: return (high ? 12 : 4) + within;
    case 5: return within;
    case 6: return 4 + within;
    default: return within;
  }
}

bool ScanEntry::differential() const {
  const unsigned mux = d & kMuxMask;
  return (mux == 1 || mux == 2) && (d & kMuxHighBank) == 0;
}

bool AcquisitionEngine::writeControl(std::uint16_t value, std::int64_t now) {
  if (value == kAcqClearScanList) {
    entries_.clear();
    loaderWords_.clear();
    loaderHighByte_ = false;
    return false;
  }
  if (value == kAcqResetFifo) {
    fifo_.clear();
    scans_ = 0;
    scanning_ = false;
    fifoEnabled_ = false;
    overrun_ = dmaError_ = scanListError_ = false;
    return false;
  }
  switch (value & kCommandMask) {
    case kCommandFifo:
      if ((value & 1) != 0)
        fifoEnabled_ = true;
      else
        scanning_ = false;
      return false;
    case kAcqSelectGroup:
      select_ = value;
      if ((value & kAcqSelectStart) != 0) return start(now);
      scanning_ = false;
      return false;
    case kCommandPacerLoad:
      return false;  // the divisor follows in its own registers
    default:
      return false;
  }
}

void AcquisitionEngine::writeScanListByte(std::uint16_t value) {
  const std::uint8_t byte = static_cast<std::uint8_t>(value);
  if (!loaderHighByte_) {
    loaderLow_ = byte;
    loaderHighByte_ = true;
    return;
  }
  loaderHighByte_ = false;
  loaderWords_.push_back(static_cast<std::uint16_t>(loaderLow_ | byte << 8));
  if (loaderWords_.size() == 4) {
    entries_.push_back(ScanEntry{loaderWords_[0], loaderWords_[1], loaderWords_[2], loaderWords_[3]});
    loaderWords_.clear();
  }
}

bool AcquisitionEngine::start(std::int64_t now) {
  if (scanning_) return false;
  if (entries_.empty()) {
    scanListError_ = true;
    return false;
  }
  scanning_ = true;
  startTick_ = now;
  scansThisRun_ = 0;
  return (select_ & kSelectOutputStart) != 0;
}

bool AcquisitionEngine::fireTrigger(std::int64_t now) {
  if ((triggerControl_ & kTrigEnable) == 0) return false;
  triggerFired_ = true;
  if (!fifoEnabled_) return false;
  return start(now);
}

std::uint16_t AcquisitionEngine::status() const {
  std::uint16_t value = 0;
  if (scanning_) value |= kAcqStatusScanning;
  if (!fifo_.empty()) value |= kAcqStatusFifoData;
  if (overrun_) value |= kAcqStatusOverrun;
  if (fifo_.size() >= 2) value |= kAcqStatusDmaPending;
  if (fifoEnabled_ && fifo_.empty()) value |= kAcqStatusFifoReady;
  if (dmaError_) value |= kAcqStatusDmaError;
  if (scanListError_) value |= kAcqStatusScanListError;
  return value;
}

std::uint16_t AcquisitionEngine::triggerStatus() const { return triggerFired_ ? kTrigStatusFired : 0; }

std::uint16_t AcquisitionEngine::popResult() {
  if (fifo_.empty()) return 0xFFFF;
  return takeSample();
}

std::uint16_t AcquisitionEngine::takeSample() {
  const std::uint16_t value = fifo_.front();
  fifo_.pop_front();
  return value;
}

std::uint64_t AcquisitionEngine::owed(std::int64_t now) const {
  // An external clock is not simulated: it never ticks.
  if (!scanning_ || (select_ & kAcqSelectExternal) != 0 || now <= startTick_) return 0;
  const std::int64_t period = static_cast<std::int64_t>(std::min<std::uint64_t>(pacer_ + 1, 1ull << 48)) *
                              kTicksPerPacerCount;
  return static_cast<std::uint64_t>((now - startTick_) / period);
}

std::size_t AcquisitionEngine::produce(std::int64_t now, const Sampler& sample) {
  const std::uint64_t due = owed(now);
  if (due <= scansThisRun_) return 0;
  if (forceOverrun) {
    overrun();
    return 0;
  }
  const std::size_t length = entries_.size();
  const std::size_t room = (fifoCapacity_ - std::min(fifoCapacity_, fifo_.size())) / length;
  const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(due - scansThisRun_, room));
  for (std::size_t i = 0; i < count; ++i) {
    for (const ScanEntry& entry : entries_) fifo_.push_back(sample(entry, scansThisRun_));
    ++scans_;
    ++scansThisRun_;
  }
  return count;
}

void AcquisitionEngine::checkOverrun(std::int64_t now) {
  if (owed(now) > scansThisRun_) overrun();
}

void AcquisitionEngine::overrun() {
  overrun_ = true;
  scanning_ = false;
}

}  // namespace sim::ostrane2000
