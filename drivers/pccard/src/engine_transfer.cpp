// adcTransferStep: moves what the FIFO holds into the caller's buffer by
// blocks, through the pre-trigger, trigger-search and post-trigger states,
// and ends the transfer at its count, at an overrun or when a buffer that
// does not cycle is full.
#include <algorithm>

#include "driver_contract/acquisition_codes.h"
#include "engine.h"

namespace drivers::pccard {
namespace {

namespace acq_mode = driver_contract::acq_mode;

enum EndType { kEndContinue = 0, kEndNormal = 1, kEndOverrun = 2, kEndBufferFull = 3, kEndCardGone = 4 };

// Offset binary as the card delivers it, two's complement as the caller reads it.
std::int16_t toSigned(std::uint16_t raw) { return static_cast<std::int16_t>(raw - 0x8000); }
// And back, for comparing with the 16-bit trigger levels.
std::uint16_t toCounts(std::int16_t sample) { return static_cast<std::uint16_t>(sample + 0x8000); }

}  // namespace

// The block comes in one string read, then is turned to two's complement in place.
void Engine::readSamples(std::uint32_t count, bool advance) {
  std::int16_t* samples = buffer_ + position_;
  auto* raw = reinterpret_cast<std::uint16_t*>(samples);
  ports_.readRawBlock(raw, count);
  for (std::uint32_t i = 0; i < count; ++i) samples[i] = toSigned(raw[i]);
  if (advance) position_ += count;
}

bool Engine::wrapIfFull() {
  if (position_ < bufferSamples_) return true;
  if (!circular_) return false;
  ++passes_;
  position_ = 0;
  return true;
}

void Engine::endStep(int type) {
  // A failed ending is kept until the next arm. A step the interrupt queued
  // while the last one was still reading runs after the transfer ended and
  // must not wipe the overrun before the client has asked: the run would
  // read as complete with its last scans missing.
  if (type == kEndOverrun) completion_ = kCompletionOverrun;
  if (type == kEndCardGone) completion_ = kCompletionNotOnline;
  if (type != kEndContinue) {
    stopTransfer();
    disarm();
  }
  shell_.stepEnded();
  if (!transferActive_) return;
  // Re-enable the FIFO interrupts: the threshold always, one scan with the single-scan service.
  control_ = static_cast<std::uint8_t>((control_ | control_bit::kThresholdIrq) & ~control_bit::kScanIrq);
  if (singleScan_) control_ |= control_bit::kScanIrq;
  writeControl();
}

bool Engine::serviceBlock(std::uint32_t block) {
  while (block > 0) {
    if (state_ == 1) {
      if (preCollected_ >= preCount_) {
        state_ = 2;
        continue;
      }
      const std::uint32_t n = std::min({block, bufferRoom(), preCount_ - preCollected_});
      readSamples(n, true);
      preCollected_ += n;
      block -= n;
      partial_ = (partial_ + n) % entries_;
      if (!wrapIfFull()) {
        endStep(kEndBufferFull);
        return false;
      }
      if (preCollected_ >= preCount_) state_ = 2;
    } else if (state_ == 2) {
      const std::uint32_t first = partial_;
      const std::uint32_t n = std::min({block, bufferRoom(), entries_ - partial_});
      const bool keep = mode_ == acq_mode::kPreTrigger;
      readSamples(n, false);
      if (triggerChannel_ >= first && triggerChannel_ < first + n) {
        const std::uint16_t sample = toCounts(buffer_[position_ + (triggerChannel_ - first)]);
        if (!hysteresisPassed_) {
          hysteresisPassed_ = rising_ ? sample <= hysteresis_ : sample >= hysteresis_;
        } else if (rising_ ? sample >= level_ : sample <= level_) {
          state_ = 3;
          triggered_ = true;
        }
      }
      if (keep) position_ += n;
      partial_ = (partial_ + n) % entries_;
      block -= n;
      if (!wrapIfFull()) {
        endStep(kEndBufferFull);
        return false;
      }
    } else if (state_ == 3) {
      const bool continuous = mode_ == acq_mode::kContinuous;
      if (partial_ != 0) {
        // The rest of the scan in which the trigger fired.
        const std::uint32_t n = std::min({block, bufferRoom(), entries_ - partial_});
        const bool keep = mode_ == acq_mode::kPreTrigger;
        readSamples(n, keep);
        if (keep && !continuous) postCollected_ += n;
        partial_ = (partial_ + n) % entries_;
        block -= n;
      } else {
        if (!continuous && postCollected_ >= postCount_) {
          endStep(kEndNormal);
          return false;
        }
        const std::uint32_t n = std::min({block, bufferRoom(), postCount_ - postCollected_});
        readSamples(n, true);
        if (!continuous) postCollected_ += n;
        block -= n;
      }
      if (position_ >= bufferSamples_) {
        if (!circular_ && (continuous || postCollected_ < postCount_)) {
          endStep(kEndBufferFull);
          return false;
        }
        ++passes_;
        position_ = 0;
      }
      if (!continuous && postCollected_ >= postCount_) {
        endStep(kEndNormal);
        return false;
      }
    } else {
      // Not armed: nothing is collected.
      return true;
    }
  }
  return true;
}

void Engine::takeRestOfFifo() {
  if (!transferActive_ || !armed_ || state_ == 0) return;
  // Less than a threshold block is left, taken sample by sample; the bound
  // only keeps a card that never shows empty from holding the stop.
  for (std::uint32_t taken = 0; taken <= 2 * fifoSize_; ++taken) {
    const std::uint8_t status = ports_.status();
    if ((status & status_bit::kEmpty) != 0 || status_bit::cardGone(status)) return;
    if (!serviceBlock(1) || !transferActive_) return;
  }
}

void Engine::transferStep() {
  stepQueued_ = false;
  // Held for the step: ADC_STOP gives the caller's buffer back only once no
  // step is writing into it.
  Lock lock(*this);
  if (!transferActive_) {
    endStep(kEndContinue);
    return;
  }
  if (mode_ == acq_mode::kContinuous) postCollected_ = 0;
  for (;;) {
    if (!transferActive_) return;
    const std::uint8_t status = ports_.status();
    std::uint32_t block = 0;
    if (status_bit::cardGone(status)) {
      endStep(kEndCardGone);
      return;
    }
    if (status & status_bit::kOverrun) {
      endStep(kEndOverrun);
      return;
    }
    if (status & status_bit::kThreshold) {
      block = fifoSize_ / 4;
    } else if ((status & status_bit::kScanReady) && singleScan_ && !(status & status_bit::kEmpty)) {
      block = entries_;
    } else {
      endStep(kEndContinue);
      if (ports_.status() & (status_bit::kThreshold | status_bit::kFull)) continue;
      return;
    }
    if (state_ == 0) {
      endStep(kEndContinue);
      return;
    }
    if (!serviceBlock(block)) return;
  }
}

}  // namespace drivers::pccard
