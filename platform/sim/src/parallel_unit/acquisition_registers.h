// The register file that the older parallel-port units and the ISA board
// share: 128 byte registers behind one acquisition engine.
//
//   0, 1    sample FIFO, low and high byte (a read of 0 takes the head
//           sample; a read of 1 answers that sample's high byte, or the
//           head's when no sample was taken since, so both the low-first
//           single read and the high-first FIFO read of the links work)
//   4/5 6/7 DAC 0 and DAC 1, low then high byte; the 12-bit converter
//           takes the word's low 12 bits, or its high 12 on the units whose
//           driver hands it the 16-bit count as it is (dacFromHighBits)
//   8       bit 7: ready after command 9
//   10      configuration: bit 0 external pacer clock
//   11      status (read): bit 0 running, 1 FIFO overrun, 2 half full,
//           3 not empty; command (write), see Command
//   12-15   the 8254: counter 0, counters 1 and 2 (the pacer, 2 into 1),
//           control word
//   26, 27  scan-sequence entry, low then high byte (the high byte adds it)
//   28      counter 0: a 16-bit count, low then high byte both ways
//   31      interrupt status: bits 2-3 as register 11, bit 1 an overrun
//           since the last read
//   others  read back what was written, or a digital input's pins
//
// Scans are owed by elapsed host time at the pacer's rate (time base /
// (counter 2 x counter 1)) and land in the FIFO a whole scan at a time;
// a scan with no room is lost and latches the overrun.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "ostrane2000/sample_fifo.h"
#include "timer_8254.h"
#include "unit_register_file.h"

namespace sim::parallel_unit {

// How a scan entry's 16-bit word names its channel and gain.
enum class ScanCoding : std::uint8_t {
  Pelmora,   // high byte: channel 0-15 in bits 0-3, gain bits 0-1 in 4-5; an
             // expansion sequence puts the channel-16 block in the high byte
             // and the card channel and gain bits 0-1 in the low byte
  Kelthorn,  // low byte: channel bits 0-3, gain bits 2-3 in 4-5; high byte:
             // channel bit 4 in bit 0, gain bits 0-1 in 4-5
};

struct ScanEntry {
  std::uint16_t word = 0;
  unsigned channel = 0;  // 0..15, 16..271 expansion (Pelmora); 0..31 (Kelthorn)
  unsigned gain = 0;     // 0..15
};

// The converter word of an entry's input at a scan.
using InputReader = std::function<std::uint16_t(const ScanEntry&, std::uint64_t scan)>;

struct AcquisitionConfig {
  std::size_t fifoSamples = 4096;
  bool selectableTimeBase = false;  // register 3 bits 4-5 choose 10 MHz, 1 MHz or 100 kHz
  ScanCoding coding = ScanCoding::Pelmora;
  // The DAC registers carry a left-justified 16-bit count of which the
  // converter takes the top 12 bits (else a right-justified 12-bit code).
  bool dacFromHighBits = false;
  std::function<std::int64_t()> clock{};  // hardware time in 100-ns ticks; null: kernel::HardwareTimeTicks
};

// Register 11 command bytes.
enum class Command : std::uint8_t {
  Acknowledge = 1,
  CloseSequence = 5,
  CloseSequence2 = 6,
  Stop = 4,
  Halt = 7,
  Ready = 9,
  LoadPacer = 12,
  ExpansionCloseSequence = 13,
  ExpansionCloseSequence2 = 14,
  Arm = 15,
  StopConversions = 18,
  FastPacer = 26,
  Disarm = 32,
  ClearSequence = 64,
  Trigger = 128,
};

class AcquisitionRegisters final : public UnitRegisterFile {
 public:
  static constexpr unsigned kRegisters = 128;
  static constexpr unsigned kStatus = 11;
  static constexpr unsigned kInterruptStatus = 31;
  static constexpr std::uint8_t kRunning = 0x01, kOverrun = 0x02, kHalfFull = 0x04, kNotEmpty = 0x08;

  AcquisitionRegisters(const AcquisitionConfig& config, InputReader reader);

  // UnitRegisterFile
  void writeByte(unsigned index, std::uint8_t value) override;
  std::uint8_t readByte(unsigned index) override;
  std::uint8_t peekByte(unsigned index) override;
  std::optional<std::uint16_t> peekSample() override;
  std::optional<std::uint16_t> takeSample() override;

  // 16-bit registers of the ISA board's ports: 0 (one sample), 4 and 6 (a
  // DAC), 26 (a scan entry); any other is its low byte.
  void writeWord(unsigned index, std::uint16_t value);
  std::uint16_t readWord(unsigned index);
  // Offers the FIFO's samples, oldest first, to `sink`, which answers how
  // many it took; those leave the FIFO (a DMA channel's transfer).
  std::size_t drainTo(const std::function<std::size_t(std::span<const std::uint16_t>)>& sink);
  // A DMA channel that serves the FIFO's request as samples come: when the
  // FIFO would fill, `sink` is offered its samples as drainTo does, so the
  // FIFO overruns only when the channel takes none. Null: none.
  using Sink = std::function<std::size_t(std::span<const std::uint16_t>)>;
  void setStream(Sink sink) { stream_ = std::move(sink); }

  // ---- knobs ----
  void setForcedOverrun(bool on) { forcedOverrun_ = on; }
  bool forcedOverrun() const { return forcedOverrun_; }
  // The trigger input fires: an armed acquisition starts.
  void fireTrigger();
  // The external pacer clock's period (100-ns ticks, 0: silent).
  void setExternalClock(std::int64_t periodTicks) { externalPeriod_ = periodTicks; }
  // What drives a register's pins from outside; nullopt: it reads back what was written.
  void setDigitalInput(unsigned index, std::optional<std::uint8_t> value);
  void pulseCounter(std::uint32_t pulses) { counter0_ = static_cast<std::uint16_t>(counter0_ + pulses); }
  // Whether the FIFO asked for service (reached half full, overran) since the last call.
  bool takeServiceRequest();
  // Host time at which the FIFO, left alone, next asks for service: it
  // reaches half full or, already past half, overruns. Empty while it does
  // not run, when it ran over already, or on a clock of its own (tests).
  std::optional<std::int64_t> nextServiceTick() const;

  // ---- what the hardware shows ----
  void advance();
  std::uint8_t status() const;
  std::size_t fifoLevel() const { return fifo_.size(); }
  std::size_t fifoCapacity() const { return capacity_; }
  bool running() const { return running_; }
  bool armed() const { return armed_; }
  std::uint8_t registerValue(unsigned index) const { return registers_.at(index); }
  std::vector<std::uint8_t> commands() const { return commands_; }
  const std::vector<ScanEntry>& scanSequence() const { return sequence_; }
  bool expansionSequence() const { return expansion_; }
  // The scan period in 100-ns ticks (0 when the pacer is not loaded).
  std::int64_t scanPeriodTicks() const;
  std::uint32_t timeBaseHz() const;
  std::uint16_t dac(unsigned n) const { return dacs_.at(n); }
  const std::vector<std::uint16_t>& dacHistory(unsigned n) const { return dacHistory_.at(n); }
  std::uint16_t counter0() const { return counter0_; }
  const Timer8254& timer() const { return timer_; }
  std::uint64_t scansAcquired() const { return scansDone_; }
  // The FIFO's fullest level before each service that took it back below
  // half (the capacity when it ran over), oldest first, since the last
  // call: how late each block was served.
  // A FIFO still above half (never served, or ran over) counts its level so far.
  std::vector<std::uint32_t> takeServicePeaks() {
    if (halfFull_) servicePeaks_.push_back(static_cast<std::uint32_t>(peak_));
    peak_ = fifo_.size();
    return std::exchange(servicePeaks_, {});
  }

 private:
  void command(std::uint8_t value);
  void start();
  void stop();
  ScanEntry decode(std::uint16_t word) const;
  void writeDac(unsigned n, std::uint16_t value);
  void setFifoFlags();

  const AcquisitionConfig config_;
  const InputReader reader_;
  const std::size_t capacity_;
  std::array<std::uint8_t, kRegisters> registers_{};
  std::map<unsigned, std::uint8_t> inputs_;
  std::vector<std::uint8_t> commands_;
  Timer8254 timer_;

  std::vector<ScanEntry> sequence_;
  bool expansion_ = false;
  bool ready_ = false;
  bool armed_ = false;
  bool running_ = false;
  bool fastPacer_ = false;
  std::int64_t startTick_ = 0;
  std::int64_t externalPeriod_ = 0;
  std::uint64_t scansDone_ = 0;
  ostrane2000::SampleFifo fifo_;
  bool overrun_ = false;         // until disarmed
  bool overrunLatched_ = false;  // until register 31 is read
  bool forcedOverrun_ = false;
  bool halfFull_ = false;
  bool serviceRequest_ = false;
  std::size_t peak_ = 0;
  std::vector<std::uint32_t> servicePeaks_;
  Sink stream_;
  // drainTo without the advance.
  std::size_t takeInto(const Sink& sink);
  std::optional<std::uint8_t> heldHigh_;  // the high byte of the sample register 0 took
  bool headHighShown_ = false;             // register 1 showed the head's high byte

  std::array<std::uint16_t, 2> dacs_{};
  std::array<std::vector<std::uint16_t>, 2> dacHistory_{};
  std::uint16_t counter0_ = 0;
  bool counterWriteHigh_ = false;
  bool counterReadHigh_ = false;
  std::uint16_t counterLatch_ = 0;
};

}  // namespace sim::parallel_unit
