// The FPGA's output half: four DACs and the digital output channel written
// directly or by the waveform engine (samples from the output FIFO, one per
// enabled channel per update, at the output pacer rate), the reference and
// trigger DACs. Every value a DAC takes is kept, the oldest dropped past
// kHistoryLimit.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <vector>

#include "sim/ostrane2000_registers.h"

namespace sim::ostrane2000 {

class OutputEngine {
 public:
  static constexpr std::size_t kHistoryLimit = 1u << 16;
  static constexpr std::size_t kFifoSamples = 2048;

  void writeControl(std::uint16_t value, std::int64_t now);
  void writePacer(std::uint16_t value) { divisor_ = value; }
  void start(std::int64_t now);
  std::uint16_t status() const { return fifo_.empty() ? 0 : kDacStatusFifoPrimed; }
  std::uint16_t scanCounter() const { return static_cast<std::uint16_t>(updates_); }
  std::uint64_t updates() const { return updates_; }
  bool underrun() const { return underrun_; }

  void writeDac(unsigned n, std::uint16_t value) { record(n, value); }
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
  // Runs the updates owed by `now`, each as long as the FIFO holds one
  // sample per enabled channel; returns whether any ran.
  bool run(std::int64_t now);
  // Whether updates are owed that the FIFO could not feed.
  void checkUnderrun(std::int64_t now);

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
  std::uint16_t positiveRef_ = 0;
  std::uint16_t negativeRef_ = 0;
  std::uint16_t threshold_ = 0;
  std::uint16_t hysteresis_ = 0;
};

}  // namespace sim::ostrane2000
