// The FPGA's output half: four DACs and the digital output channel written
// directly or by the waveform engine (samples from the output FIFO, one per
// enabled channel per update, at the output pacer rate, on the external
// output clock, or once per acquisition scan), the reference and trigger
// DACs. Every value a DAC takes is kept, the oldest dropped past
// kHistoryLimit.
//
// Busy bits: a write to a DAC, a reference or the trigger DAC (and the
// board's EEPROM accesses) sets its bit in the output status for the next
// kBusyReads status reads; a write to a converter that is still busy is
// lost, as the part ignores it while it converts.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <vector>

#include "pulse_train.h"
#include "sim/ostrane2000_registers.h"

namespace sim::ostrane2000 {

class OutputEngine {
 public:
  static constexpr std::size_t kHistoryLimit = 1u << 16;
  static constexpr std::size_t kFifoSamples = 2048;
  static constexpr int kBusyReads = kBusyStatusReads;

  void writeControl(std::uint16_t value, std::int64_t now);
  void writePacer(std::uint16_t value) { divisor_ = value; }
  void start(std::int64_t now);
  // The status register as read: FIFO primed and the busy bits, each read
  // counting down the busy bits.
  std::uint16_t readStatus();
  std::uint16_t status() const;
  std::uint16_t scanCounter() const { return static_cast<std::uint16_t>(updates_); }
  std::uint64_t updates() const { return updates_; }
  bool underrun() const { return underrun_; }

  void setBusy(std::uint16_t bits);
  bool busy(std::uint16_t bits) const { return (status() & bits) != 0; }
  bool busyStuck = false;  // knob: busy bits never clear

  // The external output clock input, as it ticks from now on.
  void setExternalClock(PulseTrain train) { external_ = train; }
  // Scans of the acquisition, the clock of an output on the acquisition's clock.
  void acquisitionScans(std::size_t count) { acquisitionTicks_ += count; }

  void writeDac(unsigned n, std::uint16_t value);
  std::uint16_t dac(unsigned n) const { return last_[n]; }
  std::vector<std::uint16_t> history(unsigned channel) const {
    return {history_[channel].begin(), history_[channel].end()};
  }
  void writeReferenceDac(std::uint16_t value);
  std::uint16_t referenceDac(bool positive) const { return positive ? positiveRef_ : negativeRef_; }
  void writeTriggerDac(std::uint16_t value);
  std::uint16_t triggerThreshold() const { return threshold_; }
  std::uint16_t triggerHysteresis() const { return hysteresis_; }

  // The DMA's side of the output FIFO.
  std::size_t fifoRoom() const { return kFifoSamples - fifo_.size(); }
  void pushSample(std::uint16_t value) { fifo_.push_back(value); }
  // Runs the updates owed by `now`, at most `limit`, each as long as the
  // FIFO holds one sample per enabled channel; returns how many ran.
  std::size_t run(std::int64_t now, std::size_t limit);
  // Updates still owed that an empty FIFO cannot feed run dry, unless the
  // DMA is feeding it (the board is then only behind the clock).
  void checkUnderrun(std::int64_t now, bool feeding);

 private:
  void record(unsigned channel, std::uint16_t value);
  std::uint64_t owed(std::int64_t now) const;
  std::size_t enabledCount() const;

  std::array<bool, kOutputChannels> enabled_{};
  std::array<std::uint16_t, kOutputChannels> last_{};
  std::array<std::deque<std::uint16_t>, kOutputChannels> history_;
  std::deque<std::uint16_t> fifo_;
  std::uint16_t divisor_ = 0;
  std::uint16_t clock_ = 0;
  bool running_ = false;
  bool underrun_ = false;
  std::int64_t startTick_ = 0;
  std::uint64_t updates_ = 0;
  std::uint64_t updatesThisRun_ = 0;
  PulseTrain external_;
  std::uint64_t acquisitionTicks_ = 0;  // acquisition scans since the start
  std::array<int, 8> busyReads_{};      // per status bit 0..7
  std::uint16_t positiveRef_ = 0;
  std::uint16_t negativeRef_ = 0;
  std::uint16_t threshold_ = 0;
  std::uint16_t hysteresis_ = 0;
};

}  // namespace sim::ostrane2000
