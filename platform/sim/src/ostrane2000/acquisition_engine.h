// The FPGA's acquisition half: the scan list (four 16-bit words per entry,
// loaded a byte at a time), the 48-bit pacer (1 MHz base) or the external
// clock input, the sample FIFO, the scan counter and the hardware trigger
// (the digital trigger input, or the analog comparator on the first scan
// entry's input against the trigger DACs). Scans are owed by elapsed time.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "pulse_train.h"
#include "sample_fifo.h"

namespace sim::ostrane2000 {

// One scan-list entry as loaded: words A, B, C, D.
struct ScanEntry {
  std::uint16_t a = 0, b = 0, c = 0, d = 0;
  bool digital() const { return (b & 1) != 0; }
  // The FPGA register a digital or counter entry reads.
  std::uint16_t sourceRegister() const { return c & 0xFF; }
  // The local channel an expansion module on the entry's main channel picks.
  unsigned expansionLocal() const { return c & 0xF; }
  // Board channel 0..15 of an analog entry (a differential pair by its low channel).
  unsigned analogChannel() const;
  bool differential() const;
};

class AcquisitionEngine {
 public:
  // A sample of an entry: `scan` indexes the input signals, `tick` is when it is taken.
  using Sampler = std::function<std::uint16_t(const ScanEntry&, std::uint64_t scan, std::int64_t tick)>;
  // The comparator's input: the analog value at a sample index of the scan clock.
  using TriggerInput = std::function<std::uint16_t(std::uint64_t index)>;
  // A block of scans at once: `scans` scans from the input signals' scan
  // `first`, interleaved in scan-list order into `out`.
  using BlockSampler = std::function<void(std::span<std::uint16_t> out, std::uint64_t first, std::size_t scans)>;

  explicit AcquisitionEngine(std::size_t fifoSamples) : fifoCapacity_(fifoSamples) {}

  // Returns true when the write started scanning with the output start bit
  // of the select (the output engine starts with it).
  bool writeControl(std::uint16_t value, std::int64_t now);
  void writeScanListByte(std::uint16_t value);
  void writePacerLow(std::uint32_t value) { pacer_ = (pacer_ & ~0xFFFFFFFFull) | value; }
  // A 16-bit write to half `half` (0 low, 1 high) of the low 32 bits.
  void writePacerLowHalf(int half, std::uint16_t value) {
    const unsigned shift = half == 0 ? 0 : 16;
    pacer_ = (pacer_ & ~(0xFFFFull << shift)) | static_cast<std::uint64_t>(value) << shift;
  }
  void writePacerHigh(std::uint16_t value) {
    pacer_ = (pacer_ & 0xFFFFFFFFull) | static_cast<std::uint64_t>(value) << 32;
  }
  // Each returns true when the trigger started scanning with the output
  // start bit of the select (the output engine starts with it).
  bool writeTriggerControl(std::uint16_t value, std::int64_t now);
  // The digital trigger input pin.
  bool setTriggerInput(bool high, std::int64_t now);
  // A pulse on the digital trigger input.
  bool pulseTriggerInput(std::int64_t now);
  // Runs the analog comparator over the scan-clock ticks up to `now`
  // against the trigger DACs' 12-bit codes (the input's top 12 bits);
  // `started` tells whether it fired with the output start bit.
  bool compare(std::int64_t now, const TriggerInput& input, std::uint16_t threshold, std::uint16_t hysteresis,
               bool& started);
  bool waitingForComparator() const;
  // The external clock input, as it ticks from now on.
  void setExternalClock(PulseTrain train) { external_ = train; }

  std::uint16_t status() const;
  std::uint16_t triggerStatus() const;
  std::uint16_t scanCounter() const { return static_cast<std::uint16_t>(scans_); }
  std::uint64_t scans() const { return scans_; }
  std::uint16_t popResult();
  const std::vector<ScanEntry>& scanList() const { return entries_; }
  // Changes whenever the scan list does.
  std::uint64_t scanListVersion() const { return scanListVersion_; }

  // Produces the scans owed by `now` that fit in the FIFO, at most
  // `limit`; returns how many. Scans left owed stay owed.
  std::size_t produce(std::int64_t now, const Sampler& sample, std::size_t limit);
  // The same, the scans made by one call per block: for scan lists whose
  // samples depend on the scan number alone (no digital or counter entry).
  std::size_t produceBlock(std::int64_t now, const BlockSampler& sample, std::size_t limit);
  // After the DMA had its turn: scans still owed that cannot enter a full
  // FIFO overflow it, unless the DMA is draining it (the board is then only
  // behind the clock, and catches up at the next access).
  void checkOverrun(std::int64_t now, bool draining);
  // When the FIFO will have taken in `samples` more than it holds now, at
  // the scan clock: the tick of the scan that completes them; nothing
  // while not scanning or on a silent clock.
  std::optional<std::int64_t> tickOfSamples(std::size_t samples) const;
  // The tick of the scan-clock edge that made scan `n` (1 = the first) since
  // the last start; nothing for a scan not made yet.
  std::optional<std::int64_t> tickOfScan(std::uint64_t n) const;
  // The DMA's side of the FIFO: samples it may take (whole pairs).
  std::size_t pairsAvailable() const { return fifo_.size() / 2; }
  std::uint16_t peekSample(std::size_t index) const { return fifo_.at(index); }
  // The FIFO's samples, oldest first.
  std::span<const std::uint16_t> fifoSamples() const { return fifo_.contents(); }
  void dropSamples(std::size_t count) { fifo_.drop(count); }
  void setDmaError() { dmaError_ = true; }
  // The pacer runs `scans` scans ahead of its clock while scanning (they
  // are owed at once); nothing while not scanning. Answers how many.
  std::uint64_t runAhead(std::uint64_t scans);

  bool forceOverrun = false;

  // The FPGA's registers back to their power-up state; what drives the
  // board from outside (the pins, the overrun knob) stays.
  void resetRegisters() {
    AcquisitionEngine fresh(fifoCapacity_);
    fresh.forceOverrun = forceOverrun;
    fresh.external_ = external_;
    fresh.triggerInput_ = triggerInput_;
    fresh.scanListVersion_ = scanListVersion_ + 1;  // the list is gone
    *this = std::move(fresh);
  }

 private:
  bool start(std::int64_t now, std::uint64_t signalOffset = 0);
  std::uint16_t takeSample();
  std::uint64_t owed(std::int64_t now) const;
  void overrun();
  PulseTrain scanClock(std::int64_t origin) const;
  bool triggerArmed() const;
  bool fire(std::int64_t now, std::uint64_t signalOffset = 0);
  std::size_t fifoRoom() const;
  // Scans owed by `now` that may enter the FIFO now, at most `limit`; an
  // overrun when the knob forces one.
  std::size_t scansToProduce(std::int64_t now, std::size_t limit);

  std::size_t fifoCapacity_;
  SampleFifo fifo_;
  std::vector<ScanEntry> entries_;
  std::uint64_t scanListVersion_ = 0;
  std::vector<std::uint16_t> loaderWords_;
  bool loaderHighByte_ = false;
  std::uint16_t loaderLow_ = 0;
  std::uint64_t pacer_ = 0;
  std::uint16_t select_ = 0;
  bool fifoEnabled_ = false;
  bool scanning_ = false;
  bool overrun_ = false;
  bool dmaError_ = false;
  bool scanListError_ = false;
  std::int64_t startTick_ = 0;
  std::uint64_t scans_ = 0;          // scans put in the FIFO since the counter was reset
  std::uint64_t scansThisRun_ = 0;   // since the last start
  std::uint64_t signalOffset_ = 0;   // scan-clock ticks the comparator saw before the start
  std::uint64_t ahead_ = 0;          // scans owed beyond the clock this run (runAhead)
  PulseTrain external_;
  std::uint16_t triggerControl_ = 0;
  bool triggerFired_ = false;
  bool triggerInput_ = false;
  // The comparator: ticks of the scan clock since it was enabled.
  std::int64_t compareOrigin_ = 0;
  std::uint64_t compared_ = 0;
  bool compareArmed_ = false;
};

}  // namespace sim::ostrane2000
