/*
 * Turns elapsed clock ticks into scans of the loaded scan list and queues their samples in a FIFO.
 * Register writes load the list and the clock selection, and a control write or the trigger starts
 * a run by noting its first tick. From then on the scans due are counted from the clock and
 * compared with those made so far, so callers pass the current time and the engine catches up
 * within FIFO room and their limit. The overrun check belongs after the FIFO has been drained.
 */
#include "acquisition_engine.h"

#include <algorithm>

#include "analog_comparator.h"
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
constexpr std::uint16_t kSelectRisingEdge = 0x100;  // external clock: count rising edges
constexpr std::uint16_t kTrigLevel = 0x02;          // else edge
constexpr std::uint16_t kTrigFalling = 0x04;        // falling edge / below / low
// The comparator looks at no more ticks than this per call: every input
// signal repeats within 65,536 ticks, so one that has not fired in two
// periods never will (a sine slower than that may be missed).
constexpr std::uint64_t kCompareLimit = 2 * 65536 + 2;
}  // namespace

// Bits 6 and 7 of word C pick one of four inputs and the multiplexer code in word D picks the
// group: C = 0x0080 gives 2, so code 2 with the high bank bit gives channel 12 + 2 = 14. Codes 5
// and 6 ignore that bit.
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
    ++scanListVersion_;
    // A half-loaded entry goes too, so the next byte is again the low byte of word A.
    loaderWords_.clear();
    loaderHighByte_ = false;
    return false;
  }
  if (value == kAcqResetFifo) {
    fifo_.clear();
    scans_ = 0;
    scanning_ = false;
    // The list, select and pacer survive, but a trigger starts nothing until the FIFO is enabled
    // again.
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
      // Stored before start(), which reads the output start bit from it.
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

// Bytes come low first: 0x34 then 0x12 makes 0x1234, and eight bytes complete an entry.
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
    ++scanListVersion_;
    loaderWords_.clear();
  }
}

// Returns whether the outputs must start too, not whether scanning began. A running scan keeps its
// start tick; an empty list only sets the error flag.
bool AcquisitionEngine::start(std::int64_t now, std::uint64_t signalOffset) {
  if (scanning_) return false;
  if (entries_.empty()) {
    scanListError_ = true;
    return false;
  }
  scanning_ = true;
  startTick_ = now;
  scansThisRun_ = 0;
  ahead_ = 0;
  signalOffset_ = signalOffset;
  return (select_ & kSelectOutputStart) != 0;
}

bool AcquisitionEngine::triggerArmed() const { return (triggerControl_ & kTrigEnable) != 0 && !triggerFired_; }

bool AcquisitionEngine::fire(std::int64_t now, std::uint64_t signalOffset) {
  // Counts as fired even when nothing can start, so only a new trigger control write arms it
  // again.
  triggerFired_ = true;
  if (!fifoEnabled_) return false;
  return start(now, signalOffset);
}

bool AcquisitionEngine::writeTriggerControl(std::uint16_t value, std::int64_t now) {
  triggerControl_ = value;
  triggerFired_ = false;
  compareOrigin_ = now;
  compared_ = 0;
  compareArmed_ = false;
  // A level-sensitive digital trigger fires at once when the pin already holds the level.
  const bool level = (value & (kTrigDigital | kTrigLevel)) == (kTrigDigital | kTrigLevel);
  if (triggerArmed() && level && triggerInput_ == ((value & kTrigFalling) == 0)) return fire(now);
  return false;
}

bool AcquisitionEngine::setTriggerInput(bool high, std::int64_t now) {
  const bool was = triggerInput_;
  triggerInput_ = high;
  if (!triggerArmed() || (triggerControl_ & kTrigDigital) == 0) return false;
  const bool wantHigh = (triggerControl_ & kTrigFalling) == 0;
  const bool fires = (triggerControl_ & kTrigLevel) != 0 ? high == wantHigh : (was != high && high == wantHigh);
  return fires && fire(now);
}

bool AcquisitionEngine::pulseTriggerInput(std::int64_t now) {
  const bool idle = triggerInput_;
  bool started = setTriggerInput(!idle, now);
  // The second call stands first in the expression so it runs even when the first one started
  // scanning, and the pin returns to its idle level.
  started = setTriggerInput(idle, now) || started;
  return started;
}

bool AcquisitionEngine::waitingForComparator() const {
  return triggerArmed() && (triggerControl_ & kTrigDigital) == 0 && fifoEnabled_ && !scanning_ && !entries_.empty();
}

bool AcquisitionEngine::compare(std::int64_t now, const TriggerInput& input, std::uint16_t threshold,
                                std::uint16_t hysteresis, bool& started) {
  started = false;
  if (!waitingForComparator()) return false;
  const PulseTrain clock = scanClock(compareOrigin_);
  const std::uint64_t due = clock.edges(compareOrigin_, now);
  const bool level = (triggerControl_ & kTrigLevel) != 0;
  const bool falling = (triggerControl_ & kTrigFalling) != 0;
  const std::uint64_t first = compared_;
  while (compared_ < due) {
    if (compared_ - first >= kCompareLimit) {
      compared_ = due;  // nothing new can come of the skipped ticks
      break;
    }
    // Edges count from 1, samples from 0. If edge 5 fires on sample 4, the run gets offset 5 and
    // its first scan reads sample 5.
    const std::uint64_t index = ++compared_;
    AnalogComparator comparator{.level = level, .falling = falling, .threshold = threshold,
                                .hysteresis = hysteresis, .armed = compareArmed_};
    const bool fires = comparator.fires(input(index - 1));
    // The comparator is rebuilt for each tick, so its armed state is carried in the engine, across
    // calls as well.
    compareArmed_ = comparator.armed;
    if (fires) {
      // Scanning starts at this tick; its first scan is the input's next sample.
      started = fire(clock.edgeAfter(compareOrigin_, index), index);
      return true;
    }
  }
  return false;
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

std::uint16_t AcquisitionEngine::takeSample() { return fifo_.pop(); }

// The internal pacer ticks every (divisor + 1) us from `origin`; the
// external clock input as it runs, by the edge the select names.
PulseTrain AcquisitionEngine::scanClock(std::int64_t origin) const {
  if ((select_ & kAcqSelectExternal) != 0) {
    PulseTrain train = external_;
    train.rising = (select_ & kSelectRisingEdge) != 0;
    return train;
  }
  // A divisor of 0 gives 1 us, 999 gives 1 ms.
  const std::int64_t period = static_cast<std::int64_t>(std::min<std::uint64_t>(pacer_ + 1, 1ull << 48)) *
                              kTicksPerPacerCount;
  return PulseTrain{origin, period, true};
}

// The total due since the start, made scans included; callers subtract scansThisRun_.
std::uint64_t AcquisitionEngine::owed(std::int64_t now) const {
  if (!scanning_) return 0;
  return scanClock(startTick_).edges(startTick_, now) + ahead_;
}

std::uint64_t AcquisitionEngine::runAhead(std::uint64_t scans) {
  if (!scanning_) return 0;
  ahead_ += scans;
  return scans;
}

// Room in whole scans: 24 free samples and 7 entries give 3. The inner minimum keeps the unsigned
// subtraction from wrapping, the maximum avoids dividing by zero.
std::size_t AcquisitionEngine::fifoRoom() const {
  return (fifoCapacity_ - std::min(fifoCapacity_, fifo_.size())) / std::max<std::size_t>(entries_.size(), 1);
}

std::size_t AcquisitionEngine::scansToProduce(std::int64_t now, std::size_t limit) {
  const std::uint64_t due = owed(now);
  // Also covers a pacer slowed mid-run, which can leave fewer scans due than made; the subtraction
  // below would wrap.
  if (due <= scansThisRun_) return 0;
  if (forceOverrun) {
    overrun();
    return 0;
  }
  return static_cast<std::size_t>(std::min<std::uint64_t>({due - scansThisRun_, fifoRoom(), limit}));
}

std::size_t AcquisitionEngine::produce(std::int64_t now, const Sampler& sample, std::size_t limit) {
  const std::size_t count = scansToProduce(now, limit);
  if (count == 0) return 0;
  const PulseTrain clock = scanClock(startTick_);
  for (std::size_t i = 0; i < count; ++i) {
    const std::int64_t tick = clock.edgeAfter(startTick_, scansThisRun_ + 1);
    for (const ScanEntry& entry : entries_) fifo_.push(sample(entry, signalOffset_ + scansThisRun_, tick));
    ++scans_;
    ++scansThisRun_;
  }
  return count;
}

std::size_t AcquisitionEngine::produceBlock(std::int64_t now, const BlockSampler& sample, std::size_t limit) {
  const std::size_t count = scansToProduce(now, limit);
  if (count == 0) return 0;
  // The block is taken before the scan counts move, so its first input scan is the first one not
  // made yet.
  sample(fifo_.append(count * entries_.size()), signalOffset_ + scansThisRun_, count);
  scans_ += count;
  scansThisRun_ += count;
  return count;
}

std::optional<std::int64_t> AcquisitionEngine::tickOfSamples(std::size_t samples) const {
  if (!scanning_ || entries_.empty()) return std::nullopt;
  const PulseTrain clock = scanClock(startTick_);
  if (clock.silent()) return std::nullopt;
  const std::size_t held = fifo_.size();
  const std::size_t more = samples > held ? samples - held : 0;
  // `samples` includes what the FIFO holds: for 10 wanted with 4 held and 4 entries per scan, 6
  // more take 2 scans. When enough is held already, the next scan's tick is the answer.
  const std::uint64_t scans = (more + entries_.size() - 1) / entries_.size();
  return clock.edgeAfter(startTick_, scansThisRun_ + std::max<std::uint64_t>(scans, 1));
}

std::optional<std::int64_t> AcquisitionEngine::tickOfScan(std::uint64_t n) const {
  if (n == 0 || n > scansThisRun_) return std::nullopt;
  return scanClock(startTick_).edgeAfter(startTick_, n);
}

void AcquisitionEngine::checkOverrun(std::int64_t now, bool draining) {
  // Room for part of a scan counts as none: 3 free samples cannot take a scan of 4.
  if (owed(now) > scansThisRun_ && fifoRoom() == 0 && !draining) overrun();
}

void AcquisitionEngine::overrun() {
  overrun_ = true;
  // Samples already queued stay readable; the flag lasts until a FIFO or register reset.
  scanning_ = false;
}

}  // namespace sim::ostrane2000
