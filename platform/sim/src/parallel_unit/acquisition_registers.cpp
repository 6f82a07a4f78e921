/*
 * Models an acquisition engine that has no thread of its own: samples appear only when a call
 * brings the FIFO up to date. Register reads and writes, the trigger input and drains first run
 * advance(), which works out the scans the pacer owes since the start tick, asks the reader for
 * each entry's word and appends whole scans. Writes build up the sequence, divisors and DAC words,
 * and a byte written to the status register is a command that arms, starts or stops the run.
 * Peeks, status() and takeSample() don't advance, so they see the FIFO as it was last left.
 */
#include "acquisition_registers.h"

#include <algorithm>
#include <utility>

#include "kernel/clock.h"
#include "recent_history.h"

namespace sim::parallel_unit {
namespace {

constexpr unsigned kFifoLow = 0, kFifoHigh = 1;
constexpr unsigned kTimeBase = 3;
constexpr unsigned kDac0 = 4, kDac1 = 6;
constexpr unsigned kReady = 8;
constexpr unsigned kConfiguration = 10;
constexpr unsigned kTimerFirst = 12, kTimerLast = 15;
constexpr unsigned kEntryLow = 26, kEntryHigh = 27;
constexpr unsigned kCounter0 = 28;
constexpr unsigned kPacerCounter = 1, kPrescaleCounter = 2;
constexpr std::uint8_t kExternalClock = 0x01;
constexpr std::uint16_t kDacMask = 0x0FFF;
constexpr unsigned kDacDroppedBits = 4;  // a 16-bit count's bits below the converter's 12
// The most recent DAC values and commands kept (at least this many): a
// process that opens the unit again and again gives some at every open.
constexpr std::size_t kHistoryKept = 4096;
constexpr std::size_t kServicePeakLimit = 1u << 20;

// Register 3 bits 4-5 on the ISA board: code 0 10 MHz, 2 1 MHz, 3 100 kHz.
constexpr std::uint32_t kTimeBases[4] = {10'000'000, 1'000'000, 1'000'000, 100'000};

}  // namespace

// A capacity of at least 2 keeps the half-full mark at 1 or more; with 1, capacity_ / 2 would be 0
// and an empty FIFO would count as half full.
AcquisitionRegisters::AcquisitionRegisters(const AcquisitionConfig& config, InputReader reader)
    : config_(config), reader_(std::move(reader)), capacity_(std::max<std::size_t>(config.fifoSamples, 2)) {}

ScanEntry AcquisitionRegisters::decode(std::uint16_t word) const {
  const unsigned low = word & 0xFF, high = word >> 8;
  ScanEntry entry{word, 0, 0};
  if (config_.coding == ScanCoding::Kelthorn) {
    // Word 0x3125 gives channel 5 + 16 = 21 and gain 3 + (2 << 2) = 11.
    entry.channel = (low & 0x0F) | (high & 1) << 4;
    entry.gain = ((high >> 4) & 3) | ((low >> 4) & 3) << 2;
  } else if (expansion_ && (low & 0x3F) != 0) {
    // Word 0x2315 gives channel 16 + 3 * 16 + 5 = 69 and gain 1 + (2 << 2) = 9; without expansion
    // it is channel 3, gain 2. The flag counts as it stands when the entry is written, since
    // stored entries aren't decoded again.
    entry.channel = 16 + (high & 0x0F) * 16 + (low & 0x0F);
    entry.gain = ((low >> 4) & 3) | ((high >> 4) & 3) << 2;
  } else {
    entry.channel = high & 0x0F;
    entry.gain = (high >> 4) & 3;
  }
  return entry;
}

std::uint32_t AcquisitionRegisters::timeBaseHz() const {
  return config_.selectableTimeBase ? kTimeBases[(registers_[kTimeBase] >> 4) & 3] : 1'000'000;
}

std::int64_t AcquisitionRegisters::scanPeriodTicks() const {
  if (registers_[kConfiguration] & kExternalClock) return externalPeriod_;
  const std::optional<std::uint32_t> n = timer_.divisor(kPacerCounter);
  const std::optional<std::uint32_t> k = timer_.divisor(kPrescaleCounter);
  if (!n || !k) return 0;
  // The cast comes first so that the product of two 16-bit divisors and the tick rate is formed in
  // 64 bits. At 1 MHz, divisors 10 and 100 give 1000 pulses, or 10,000 ticks of 100 ns.
  const std::int64_t ticks = static_cast<std::int64_t>(*n) * *k * kernel::kTicksPerSecond / timeBaseHz();
  return std::max<std::int64_t>(ticks, 1);
}

// ---- registers ----

void AcquisitionRegisters::writeByte(unsigned index, std::uint8_t value) {
  index &= kRegisters - 1;
  // Scans already due are made before the write takes effect; a stop handled first would lose
  // them, because advance() does nothing once the run has ended.
  advance();
  registers_[index] = value;
  if (index >= kTimerFirst && index <= kTimerLast) {
    timer_.write(index - kTimerFirst, value);
    return;
  }
  switch (index) {
    // The high byte completes the word, so the low byte must be written first; alone it is only
    // stored. Scan entries and DAC 1 work the same way.
    case kDac0 + 1: writeDac(0, static_cast<std::uint16_t>(registers_[kDac0] | value << 8)); break;
    case kDac1 + 1: writeDac(1, static_cast<std::uint16_t>(registers_[kDac1] | value << 8)); break;
    case kStatus: command(value); break;
    case kEntryHigh: sequence_.push_back(decode(static_cast<std::uint16_t>(registers_[kEntryLow] | value << 8))); break;
    case kCounter0:
      counter0_ = counterWriteHigh_ ? static_cast<std::uint16_t>((counter0_ & 0x00FF) | value << 8)
                                    : static_cast<std::uint16_t>((counter0_ & 0xFF00) | value);
      counterWriteHigh_ = !counterWriteHigh_;
      break;
    default: break;
  }
}

std::uint8_t AcquisitionRegisters::readByte(unsigned index) {
  index &= kRegisters - 1;
  advance();
  switch (index) {
    case kFifoLow: {
      // With samples 0x1234 and 0x5678 queued, reading 0 then 1 gives 0x34, 0x12; reading 1, 0, 1
      // gives 0x12, 0x34, 0x56. In the second order the host already has the high byte, so holding
      // it would make the last read repeat 0x12.
      const bool shown = headHighShown_;
      headHighShown_ = false;
      const std::optional<std::uint16_t> sample = takeSample();
      heldHigh_.reset();
      if (!sample) return 0;
      if (!shown) heldHigh_ = static_cast<std::uint8_t>(*sample >> 8);
      return static_cast<std::uint8_t>(*sample);
    }
    case kFifoHigh:
      if (heldHigh_) {
        const std::uint8_t high = *heldHigh_;
        heldHigh_.reset();
        return high;
      }
      headHighShown_ = true;
      return static_cast<std::uint8_t>(peekSample().value_or(0) >> 8);
    case kStatus: return status();
    case kInterruptStatus: {
      const std::uint8_t bits = static_cast<std::uint8_t>((status() & (kHalfFull | kNotEmpty)) |
                                                          (overrunLatched_ || forcedOverrun_ ? kOverrun : 0));
      overrunLatched_ = false;
      return bits;
    }
    case kCounter0: {
      // The low-byte read freezes the count for the high-byte read after it; a pulse from 0x00FF
      // to 0x0100 between the two would otherwise read as 0x01FF.
      if (!counterReadHigh_) counterLatch_ = counter0_;
      const std::uint8_t byte = static_cast<std::uint8_t>(counterReadHigh_ ? counterLatch_ >> 8 : counterLatch_);
      counterReadHigh_ = !counterReadHigh_;
      return byte;
    }
    default: break;
  }
  if (index >= kTimerFirst && index < kTimerLast) return timer_.read(index - kTimerFirst);
  return peekByte(index);
}

std::uint8_t AcquisitionRegisters::peekByte(unsigned index) {
  index &= kRegisters - 1;
  if (index == kReady) return ready_ ? 0x80 : 0x00;
  if (index == kStatus) return status();
  if (const auto input = inputs_.find(index); input != inputs_.end()) return input->second;
  return registers_[index];
}

std::optional<std::uint16_t> AcquisitionRegisters::peekSample() {
  if (fifo_.empty()) return std::nullopt;
  return fifo_.at(0);
}

std::optional<std::uint16_t> AcquisitionRegisters::takeSample() {
  if (fifo_.empty()) return std::nullopt;
  const std::uint16_t sample = fifo_.pop();
  setFifoFlags();
  return sample;
}

std::size_t AcquisitionRegisters::drainTo(const std::function<std::size_t(std::span<const std::uint16_t>)>& sink) {
  advance();
  return takeInto(sink);
}

std::size_t AcquisitionRegisters::takeInto(const Sink& sink) {
  if (fifo_.empty()) return 0;
  const std::size_t taken = std::min(sink(fifo_.contents()), fifo_.size());
  fifo_.drop(taken);
  heldHigh_.reset();
  headHighShown_ = false;
  setFifoFlags();
  return taken;
}

void AcquisitionRegisters::writeWord(unsigned index, std::uint16_t value) {
  index &= kRegisters - 1;
  switch (index) {
    case kDac0:
    case kDac1:
      advance();
      registers_[index] = static_cast<std::uint8_t>(value);
      registers_[index + 1] = static_cast<std::uint8_t>(value >> 8);
      writeDac(index == kDac0 ? 0 : 1, value);
      return;
    case kEntryLow:
      advance();
      registers_[kEntryLow] = static_cast<std::uint8_t>(value);
      registers_[kEntryHigh] = static_cast<std::uint8_t>(value >> 8);
      sequence_.push_back(decode(value));
      return;
    default: writeByte(index, static_cast<std::uint8_t>(value)); return;
  }
}

std::uint16_t AcquisitionRegisters::readWord(unsigned index) {
  index &= kRegisters - 1;
  if (index != kFifoLow) return readByte(index);
  advance();
  headHighShown_ = false;
  heldHigh_.reset();
  return takeSample().value_or(0);
}

void AcquisitionRegisters::writeDac(unsigned n, std::uint16_t value) {
  // 0x8000 becomes 0x800 when the high bits count, and 0 otherwise, where the mask drops bits
  // 12-15.
  dacs_[n] = (config_.dacFromHighBits ? value >> kDacDroppedBits : value) & kDacMask;
  appendRecent(dacHistory_[n], dacs_[n], kHistoryKept);
}

// ---- commands ----

void AcquisitionRegisters::command(std::uint8_t value) {
  appendRecent(commands_, value, kHistoryKept);
  switch (static_cast<Command>(value)) {
    case Command::ClearSequence:
      sequence_.clear();
      expansion_ = false;
      break;
    case Command::CloseSequence:
    case Command::CloseSequence2: expansion_ = false; break;
    case Command::ExpansionCloseSequence:
    case Command::ExpansionCloseSequence2: expansion_ = true; break;
    // A stop keeps the FIFO's samples and the armed flag, so a trigger can start a new run without
    // another arm command.
    case Command::Stop:
    case Command::StopConversions:
    case Command::Halt: stop(); break;
    case Command::Disarm:
      stop();
      armed_ = false;
      fastPacer_ = false;
      fifo_.clear();
      overrun_ = false;
      overrunLatched_ = false;
      heldHigh_.reset();
      headHighShown_ = false;
      setFifoFlags();
      break;
    case Command::FastPacer: fastPacer_ = true; break;
    case Command::LoadPacer:
    case Command::Arm: armed_ = true; break;
    case Command::Trigger:
      if (armed_) start();  // the software trigger starts whatever the trigger select says
      break;
    case Command::Ready: ready_ = true; break;
    case Command::Acknowledge: break;
  }
}

void AcquisitionRegisters::fireTrigger() {
  advance();
  if (armed_) start();
}

void AcquisitionRegisters::start() {
  // A trigger during a run doesn't restart it, and an empty sequence can't start. A new run
  // numbers its scans from 0 again, and the first falls due one period after startTick_.
  if (running_ || sequence_.empty()) return;
  running_ = true;
  scansDone_ = 0;
  startTick_ = config_.clock ? config_.clock() : kernel::HardwareTimeTicks();
}

void AcquisitionRegisters::stop() { running_ = false; }

void AcquisitionRegisters::setDigitalInput(unsigned index, std::optional<std::uint8_t> value) {
  if (value) {
    inputs_[index & (kRegisters - 1)] = *value;
  } else {
    inputs_.erase(index & (kRegisters - 1));
  }
}

// ---- the FIFO ----

std::uint8_t AcquisitionRegisters::status() const {
  std::uint8_t bits = 0;
  if (running_) bits |= kRunning;
  if (overrun_ || forcedOverrun_) bits |= kOverrun;
  if (fifo_.size() >= capacity_ / 2) bits |= kHalfFull;
  if (!fifo_.empty()) bits |= kNotEmpty;
  return bits;
}

// Must follow a change of the FIFO's level, as it acts on crossings of half capacity. With
// capacity 4096, a rise from 2000 to 2100 raises one request; a drain to 100 then records the peak
// 2100 and restarts peak_ at 100.
void AcquisitionRegisters::setFifoFlags() {
  const bool half = fifo_.size() >= capacity_ / 2;
  if (half && !halfFull_) serviceRequest_ = true;
  if (!half && halfFull_ && servicePeaks_.size() < kServicePeakLimit) {
    servicePeaks_.push_back(static_cast<std::uint32_t>(peak_));
  }
  if (!half) peak_ = fifo_.size();
  halfFull_ = half;
}

std::optional<std::int64_t> AcquisitionRegisters::nextServiceTick() const {
  if (!running_ || config_.clock || sequence_.empty() || overrun_) return std::nullopt;
  const std::int64_t period = scanPeriodTicks();
  if (period <= 0) return std::nullopt;
  const std::size_t length = sequence_.size();
  const std::size_t level = fifo_.size();
  const std::size_t target = level < capacity_ / 2 ? capacity_ / 2 : capacity_ + 1;
  // Rounds up to whole scans. With capacity 4096, three entries and an empty FIFO, (2048 + 2) / 3
  // = 683 scans bring 2049 samples. Past half, the target is 4097, the first level that can't fit.
  const std::uint64_t scans = (target - level + length - 1) / length;
  return startTick_ + static_cast<std::int64_t>(scansDone_ + scans) * period;
}

bool AcquisitionRegisters::takeServiceRequest() {
  advance();
  return std::exchange(serviceRequest_, false);
}

void AcquisitionRegisters::advance() {
  if (!running_) return;
  const std::int64_t period = scanPeriodTicks();
  if (period <= 0) return;
  const std::int64_t now = config_.clock ? config_.clock() : kernel::HardwareTimeTicks();
  // Counting from the start tick rather than the last call keeps remainders from adding up: with a
  // period of 10,000 ticks, 35,000 elapsed make 3 scans due. A clock behind the start tick counts
  // as no time.
  const std::uint64_t due = static_cast<std::uint64_t>(std::max<std::int64_t>(now - startTick_, 0) / period);
  if (due <= scansDone_) return;
  const std::size_t length = sequence_.size();
  std::uint64_t owed = due - scansDone_;
  // Each pass fills the FIFO with whole scans, then offers it to the stream while scans are still
  // owed. A scan longer than the whole FIFO can't loop forever, since takeInto() returns 0 once
  // the FIFO is empty.
  while (true) {
    const std::uint64_t room = (capacity_ - std::min(capacity_, fifo_.size())) / length;
    const std::uint64_t fits = std::min(owed, room);
    std::span<std::uint16_t> out = fifo_.append(static_cast<std::size_t>(fits * length));
    for (std::uint64_t s = 0; s < fits; ++s) {
      for (std::size_t e = 0; e < length; ++e) out[s * length + e] = reader_(sequence_[e], scansDone_ + s);
    }
    scansDone_ += fits;
    owed -= fits;
    peak_ = std::max(peak_, fifo_.size());
    // The streaming channel took the FIFO's samples while they came.
    if (owed == 0 || !stream_ || takeInto(stream_) == 0) break;
  }
  if (owed > 0) {
    overrun_ = true;
    overrunLatched_ = true;
    serviceRequest_ = true;
  }
  // Lost scans still use up their numbers, so after an overrun the reader sees a gap in the count
  // and later samples keep their place in time.
  scansDone_ = due;
  setFifoFlags();
}

}  // namespace sim::parallel_unit
