#include "pelmora2000/fpga.h"

#include <algorithm>
#include <utility>

#include "kernel/clock.h"
#include "ostrane2000/input_signal.h"
#include "recent_history.h"

namespace sim::pelmora2000 {
namespace {

constexpr std::uint32_t kDeviceType = 23;
// What switches the FIFO to test input, and what leaves it.
constexpr std::array<std::uint16_t, 6> kTestInputUnlock = {0x7E57, 0x0119, 0x7E57, 0x0119, 0xA55A, 0x5AA5};
constexpr std::uint16_t kTestInputOff = 0xFFFF;
// The most recent values of each register (at least this many): a process
// that opens the unit again and again writes some at every open.
constexpr std::size_t kHistoryKept = 4096;
constexpr std::uint16_t kPacerRuns = 0x31;
constexpr std::uint16_t kClearScanList = 7;
constexpr std::uint16_t kExternalClock = 0x02;
constexpr std::uint16_t kTrigEnable = 0x01;
constexpr std::uint16_t kTrigSeen = 0x08;
constexpr std::uint16_t kTrigLevel = 0x02;    // else edge
constexpr std::uint16_t kTrigFalling = 0x04;  // below / falling
constexpr std::uint16_t kTrigDigital = 0x10;  // the TTL input, else the analog comparator
// The comparator looks at no more ticks than this per step: every input
// signal repeats within 65,536 samples, so one that has not fired in two
// periods never will.
constexpr std::uint64_t kCompareLimit = 2 * 65536 + 2;
constexpr std::uint16_t kCalBusy = 0x08;
constexpr std::uint16_t kRampLast = 0xFFFE;  // the ramp wraps to 0 after it

}  // namespace

Fpga::Fpga(const Pelmora2000Config& config)
    : config_(config),
      clock_(config.clock ? config.clock : std::function<std::int64_t()>(kernel::HardwareTimeTicks)),
      option_(config.pxm46, config.fpgaVersion),
      eeprom_(config.serialNumber, kDeviceType) {
  if (!config.calibrated) {
    for (std::uint32_t address = 0; address < 0x1000; ++address) eeprom_.setWord(address, 0xFFFF);
  }
}

void Fpga::writeByte(unsigned index, std::uint8_t value) {
  index %= kRegisters;
  if (index >= kFirstByteRegister) {
    writeRegister(index, value);
    return;
  }
  if (!highNext_) {
    lowLatch_ = value;
    highNext_ = true;
    return;
  }
  highNext_ = false;
  writeRegister(index, static_cast<std::uint16_t>(value << 8 | lowLatch_));
}

std::uint8_t Fpga::readByte(unsigned index) {
  index %= kRegisters;
  if (index >= kFirstByteRegister) return static_cast<std::uint8_t>(readRegister(index));
  if (!highNext_) {
    readLatch_ = readRegister(index);
    highNext_ = true;
    return static_cast<std::uint8_t>(readLatch_);
  }
  highNext_ = false;
  return static_cast<std::uint8_t>(readLatch_ >> 8);
}

std::uint8_t Fpga::peekByte(unsigned index) {
  index %= kRegisters;
  if (index >= kFirstByteRegister || !highNext_) return static_cast<std::uint8_t>(registers_[index]);
  return static_cast<std::uint8_t>(readLatch_ >> 8);
}

std::uint64_t Fpga::pacerDivisor() const {
  return static_cast<std::uint64_t>(registers_[reg::kPacerHigh]) << 32 |
         static_cast<std::uint64_t>(registers_[reg::kPacerMed]) << 16 | registers_[reg::kPacerLow];
}

void Fpga::writeRegister(unsigned index, std::uint16_t value) {
  advance();
  registers_[index] = value;
  if (index != reg::kScanList && index != reg::kCommandData && index != reg::kTestInput)
    appendRecent(history_[index], value, kHistoryKept);
  switch (index) {
    case reg::kAcqControl: writeAcqControl(value); break;
    case reg::kScanList: writeScanListByte(static_cast<std::uint8_t>(value)); break;
    case reg::kDacControl: writeDacControl(value); break;
    case reg::kRefDacs:
      (value & 0x100 ? positiveRef_ : negativeRef_) = value & 0xFF;
      break;
    case reg::kHighSpeed: highSpeed_ = value; break;
    case reg::kEepromPhase: eeprom_.writePhase(value); break;
    case reg::kEepromData:
      eeprom_.writeData(value);
      calBusyReads_ = 1;
      break;
    case reg::kTrigControl:
      triggerSeen_ = false;
      waitingForTrigger_ = running_ && (value & kTrigEnable);
      if (waitingForTrigger_) fifo_.clear();  // nothing is acquired before the trigger
      comparator_ = AnalogComparator{.level = (value & kTrigLevel) != 0, .falling = (value & kTrigFalling) != 0};
      compareOrigin_ = now();
      compared_ = 0;
      break;
    case reg::kTriggerDacs:
      (value & 0x8000 ? threshold_ : hysteresis_) = value & 0xFFF;
      break;
    case reg::kTestSource:
      testRamp_ = value == 2;
      rampNext_ = 0;
      break;
    case reg::kMasterClock:
      if (value == 4) option_.reset();
      break;
    case reg::kTestInput: writeTestInput(value); break;
    case reg::kCtrTmrControl: writeCounterControl(value); break;
    case reg::kCommand: option_.command(static_cast<std::uint8_t>(value)); break;
    case reg::kCommandData: option_.data(static_cast<std::uint8_t>(value)); break;
    case reg::kFifoReset:
      if (value == 0x80) resetFifo();
      break;
    default:
      if (index >= reg::kDacSetting0 && index < reg::kDacSetting0 + 4) {
        const unsigned n = index - reg::kDacSetting0;
        dac_[n] = value;
        appendRecent(dacHistory_[n], value, kHistoryKept);
      } else if (index >= reg::kPort0 && index < reg::kPort0 + 32) {
        const unsigned port = index - reg::kPort0;
        if (registers_[reg::kDioControl] == 0x32) {
          expansionPorts_[port] = value;
          cards.writePort(port, value);
        } else if (port < 4) {
          unitPorts_[port] = value;
        }
      }
      break;
  }
}

void Fpga::writeCounterControl(std::uint16_t value) {
  const unsigned group = value & 0xF0;
  if (group == 0x50 || group == 0x60) {
    counterCascade_[group == 0x50 ? 0 : 1] = (value & 1) != 0;
    return;
  }
  for (unsigned n = 0; n < counterInputs.size(); ++n) {
    if (group != 0xF0 && group != 0x70 + 0x10 * n) continue;
    counterGates_[n] = (value & 1) != 0;
    if (value & 2) counterInputs[n] = 0;
    counterPerScan_[n] = (value & 4) != 0;
  }
}

std::uint16_t Fpga::scanSample(const ScanEntry& entry, std::uint64_t scan) {
  const unsigned index = (entry.words[2] & 0xFF) >> 1;
  if ((entry.words[1] & 1) == 0 || index < reg::kCounter0 || index >= reg::kCounter0 + 4) return sample(entry, scan);
  const unsigned n = index - reg::kCounter0;
  const unsigned low = n >= 2 && counterCascade_[n - 2] ? n - 2 : n;
  if (!counterPerScan_[low]) return counterInputs[n];
  // The low counter's read takes the pair's count and clears it; the high
  // word, read next in the same scan, hands out what it held.
  if (n != low) return std::exchange(scannedHigh_[low], 0);
  const std::uint16_t value = counterInputs[n];
  counterInputs[n] = 0;
  if (low < 2 && counterCascade_[low]) scannedHigh_[low] = std::exchange(counterInputs[low + 2], 0);
  return value;
}

void Fpga::pulseCounter(unsigned n, std::uint32_t pulses) {
  n %= counterInputs.size();
  const bool cascadedHigh = n >= 2 && counterCascade_[n - 2];
  if (!counterGates_[n] || cascadedHigh) return;
  const std::uint64_t total = std::uint64_t{counterInputs[n]} + pulses;
  counterInputs[n] = static_cast<std::uint16_t>(total);
  if (n < 2 && counterCascade_[n] && counterGates_[n + 2])
    counterInputs[n + 2] = static_cast<std::uint16_t>(counterInputs[n + 2] + (total >> 16));
}

std::uint16_t Fpga::sourceValue(unsigned index) const {
  if (index >= reg::kCounter0 && index < reg::kCounter0 + 4) return counterInputs[index - reg::kCounter0];
  if (index == reg::kHighSpeed) return highSpeedInput.value_or(highSpeed_);
  if (index >= reg::kPort0 && index < reg::kPort0 + 32) {
    const unsigned port = index - reg::kPort0;
    if (registers_[reg::kDioControl] == 0x32) return expansionPortInputs[port].value_or(expansionPorts_[port]);
    if (port < 4) return unitPortInputs[port].value_or(unitPorts_[port]);
  }
  return registers_[index % kRegisters];
}

std::uint16_t Fpga::readRegister(unsigned index) {
  advance();
  switch (index) {
    case reg::kDacControl: {
      // Only the calibration EEPROM is ever busy, for one read after a word.
      const bool busy = calBusyReads_ > 0;
      if (busy) --calBusyReads_;
      return busy ? kCalBusy : 0;
    }
    case reg::kTrigControl:
      return static_cast<std::uint16_t>(registers_[index] | (triggerSeen_ ? kTrigSeen : 0));
    case reg::kEepromData: return eeprom_.readData();
    case reg::kCommandData: return option_.read();
    case reg::kFifoStatus: return fifoStatus();
    case reg::kFifoLow: {
      const std::uint16_t value = takeSample().value_or(0);
      fifoHighLatch_ = static_cast<std::uint8_t>(value >> 8);
      return value & 0xFF;
    }
    case reg::kFifoHigh: return fifoHighLatch_;
    default: return sourceValue(index);
  }
}

void Fpga::writeAcqControl(std::uint16_t value) {
  if (value == kClearScanList) {
    scanList_.clear();
    scanBytes_.clear();
  }
  const bool run = (value & kPacerRuns) == kPacerRuns;
  if (run && !running_) {
    pacerStart_ = now();
    scansDone_ = 0;
    scanOffset_ = 0;
    waitingForTrigger_ = false;
    triggerSeen_ = false;
  }
  running_ = run;
}

void Fpga::writeScanListByte(std::uint8_t value) {
  scanBytes_.push_back(value);
  if (scanBytes_.size() < 8) return;
  ScanEntry entry;
  for (std::size_t w = 0; w < 4; ++w)
    entry.words[w] = static_cast<std::uint16_t>(scanBytes_[2 * w] | scanBytes_[2 * w + 1] << 8);
  scanList_.push_back(entry);
  scanBytes_.clear();
}

// Words with an output number in bits 7-5 configure that output; a pacer
// select word (bit 4) starts the waveform with bit 0 and stops it without.
void Fpga::writeDacControl(std::uint16_t value) {
  if ((value & 0xE0) != 0) return;
  if (value & 0x10) waveformRunning_ = (value & 0x01) != 0;
}

void Fpga::writeTestInput(std::uint16_t value) {
  if (testInput_) {
    if (value == kTestInputOff) testInput_ = false;
    else push(value);
    return;
  }
  std::rotate(testUnlock_.begin(), testUnlock_.begin() + 1, testUnlock_.end());
  testUnlock_.back() = value;
  if (testUnlock_ == kTestInputUnlock) testInput_ = true;
}

void Fpga::resetFifo() {
  fifo_.clear();
  overrun_ = false;
  forcedOverrun = false;
}

void Fpga::push(std::uint16_t sample) {
  if (fifo_.size() >= config_.fifoSamples) {
    overrun_ = true;
    return;
  }
  fifo_.push(sample);
}

void Fpga::fireHardwareTrigger() {
  advance();
  if (!waitingForTrigger_) return;
  waitingForTrigger_ = false;
  triggerSeen_ = true;
  pacerStart_ = now();
  scansDone_ = 0;
  scanOffset_ = 0;
}

// Compares the watched input tick by tick up to the clock; when it fires the
// pacer starts at the next tick, whose scan is the input's next sample.
void Fpga::compareAnalogTrigger() {
  if (!running_ || !waitingForTrigger_ || (registers_[reg::kTrigControl] & kTrigDigital) ||
      (registers_[reg::kAcqControl] & kExternalClock) || scanList_.empty())
    return;
  const std::int64_t period = static_cast<std::int64_t>(pacerDivisor() + 1) * 10;
  const std::int64_t elapsed = now() - compareOrigin_;
  if (elapsed <= 0) return;
  const std::uint64_t due = static_cast<std::uint64_t>(elapsed / period);
  comparator_.threshold = threshold_;
  comparator_.hysteresis = hysteresis_;
  const std::uint64_t first = compared_;
  while (compared_ < due) {
    if (compared_ - first >= kCompareLimit) {
      compared_ = due;  // nothing new can come of the skipped ticks
      return;
    }
    if (comparator_.fires(sample(scanList_.front(), compared_++))) {
      waitingForTrigger_ = false;
      triggerSeen_ = true;
      pacerStart_ = compareOrigin_ + static_cast<std::int64_t>(compared_) * period;
      scansDone_ = 0;
      scanOffset_ = compared_;
      return;
    }
  }
}

// The channel an analog entry reads: its multiplexer words name a main
// channel and an expansion field (0 for the unit's own channel). The
// multiplexer code in D picks the group of four main channels: 1 and 5 the
// first, 2 and 6 the second, 0x41 the third, 0x42 the fourth (bit 2 marks a
// single-ended input, bit 6 the upper eight); C bits 6-7 the channel within.
unsigned Fpga::mainChannel(const ScanEntry& entry) {
  const std::uint16_t c = entry.words[2], d = entry.words[3];
  const unsigned group = ((d & 3) == 2 ? 1 : 0) + ((d & 0x40) ? 2 : 0);
  return group * 4 + ((c >> 6) & 3);
}

InputSignal Fpga::inputSignal(const ScanEntry& entry) const {
  const unsigned main = mainChannel(entry);
  const unsigned field = entry.words[2] & 0x3F;
  const unsigned channel = field == 0 ? main : (main + 1) * 16 + (field & 0xF);
  const auto found = signals.find(channel);
  return found != signals.end() ? found->second : InputSignal{.level = defaultInputLevel(channel)};
}

std::uint16_t Fpga::sample(const ScanEntry& entry, std::uint64_t scan) const {
  const std::uint16_t b = entry.words[1], c = entry.words[2], d = entry.words[3];
  if (b & 1) return sourceValue((c & 0xFF) >> 1);
  if (const std::optional<std::uint16_t> card = cards.sample(mainChannel(entry), c, d)) return *card;
  return ostrane2000::signalValue(inputSignal(entry), scan);
}

// Digital and counter entries read registers that change at any time, and
// a card's reading follows its bank and inputs: those scans are made one
// sample at a time. The others depend on the scan number alone.
bool Fpga::blockPath() {
  if (!config_.blockProduction || testRamp_) return false;
  entrySignals_.clear();
  for (const ScanEntry& entry : scanList_) {
    if ((entry.words[1] & 1) != 0 || cards.fitted(mainChannel(entry))) return false;
    entrySignals_.push_back(inputSignal(entry));
  }
  if (entrySignals_ != columnSignals_) {
    columns_.build(entrySignals_);
    columnSignals_ = entrySignals_;
  }
  return true;
}

// Whole scans owed by elapsed time since the pacer started; what the FIFO
// cannot take is lost and marks the overrun.
void Fpga::advance() {
  compareAnalogTrigger();
  if (!running_ || waitingForTrigger_ || (registers_[reg::kAcqControl] & kExternalClock) || scanList_.empty())
    return;
  const std::int64_t period = static_cast<std::int64_t>(pacerDivisor() + 1) * 10;  // 1 MHz base, 100-ns ticks
  const std::int64_t elapsed = now() - pacerStart_;
  if (elapsed <= 0) return;
  const std::uint64_t due = static_cast<std::uint64_t>(elapsed / period);
  if (due <= scansDone_) return;
  const std::uint64_t owed = due - scansDone_;
  const std::size_t length = scanList_.size();
  const std::uint64_t room = (config_.fifoSamples - std::min(fifo_.size(), config_.fifoSamples)) / length;
  const std::uint64_t taken = std::min(owed, room);
  const std::uint64_t first = scanOffset_ + scansDone_;
  if (blockPath()) {
    columns_.fill(fifo_.append(static_cast<std::size_t>(taken) * length), first, static_cast<std::size_t>(taken));
  } else {
    for (std::uint64_t s = 0; s < taken; ++s) {
      for (const ScanEntry& entry : scanList_) {
        if (testRamp_) {
          fifo_.push(rampNext_);
          rampNext_ = rampNext_ == kRampLast ? 0 : static_cast<std::uint16_t>(rampNext_ + 1);
        } else {
          fifo_.push(scanSample(entry, first + s));
        }
      }
    }
  }
  if (taken < owed) overrun_ = true;
  scansDone_ = due;
}

std::optional<std::uint16_t> Fpga::peekSample() {
  advance();
  if (fifo_.empty()) return std::nullopt;
  return fifo_.at(0);
}

std::optional<std::uint16_t> Fpga::takeSample() {
  advance();
  if (fifo_.empty()) return std::nullopt;
  return fifo_.pop();
}

std::size_t Fpga::takeSamples(std::span<std::uint16_t> into) {
  advance();
  const std::size_t n = std::min(into.size(), fifo_.size());
  std::copy_n(fifo_.contents().begin(), n, into.begin());
  fifo_.drop(n);
  return n;
}

std::uint8_t Fpga::fifoStatus() {
  advance();
  std::uint8_t status = 0;
  if (fifo_.size() >= kHalfFifo) status |= kFifoHalf;
  if (!fifo_.empty()) status |= kFifoNotEmpty;
  if (overrun_ || forcedOverrun) status |= kFifoOverrun;
  return status;
}

}  // namespace sim::pelmora2000
