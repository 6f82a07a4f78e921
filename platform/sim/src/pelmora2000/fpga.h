// The Pelmora/2000 FPGA behind whatever link reaches it: byte transfers of
// registers 0..127 (0..119 assembled from byte pairs), the scan list, the
// pacer, the sample FIFO, triggers, test data, outputs, digital ports,
// counters, the option/flash port and the calibration EEPROM.
//
// Not thread-safe: the unit's lock is held around every call.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "analog_comparator.h"
#include "cards/card_rack.h"
#include "ostrane2000/cal_eeprom.h"
#include "ostrane2000/column_tables.h"
#include "ostrane2000/sample_fifo.h"
#include "pelmora2000/option_port.h"
#include "sim/pelmora2000.h"
#include "unit_register_file.h"

namespace sim::pelmora2000 {

inline constexpr unsigned kRegisters = 128;
inline constexpr unsigned kFirstByteRegister = 120;  // 120..127 take one byte
inline constexpr std::size_t kHalfFifo = 2048;

// FPGA registers the unit gives meaning to.
namespace reg {
inline constexpr unsigned kAcqControl = 0, kScanList = 1, kPacerLow = 2, kPacerMed = 3, kPacerHigh = 5;
inline constexpr unsigned kDacControl = 16, kDacPacer = 21, kRefDacs = 22, kDioControl = 24, kHighSpeed = 25;
inline constexpr unsigned kEepromPhase = 27, kDacSetting0 = 28, kCtrTmrControl = 40, kCounter0 = 44;
inline constexpr unsigned kPort0 = 48, kTimerDivisor0 = 80, kTrigControl = 89, kEepromData = 92;
inline constexpr unsigned kTriggerDacs = 94, kTestSource = 117, kMasterClock = 118, kTestInput = 119;
inline constexpr unsigned kCommand = 120, kCommandData = 121, kFifoStatus = 122, kFifoLow = 124, kFifoHigh = 126;
inline constexpr unsigned kFifoReset = 127;
}  // namespace reg

// Register 122.
inline constexpr std::uint8_t kFifoOverrun = 0x22;
inline constexpr std::uint8_t kFifoHalf = 0x04;
inline constexpr std::uint8_t kFifoNotEmpty = 0x08;
inline constexpr std::uint8_t kFifoFault = 0x10;

struct ScanEntry {
  std::array<std::uint16_t, 4> words{};  // A, B, C, D
};

class Fpga final : public UnitRegisterFile {
 public:
  explicit Fpga(const Pelmora2000Config& config);

  // One byte of a register transfer, as every link carries it.
  void writeByte(unsigned index, std::uint8_t value) override;
  std::uint8_t readByte(unsigned index) override;
  // The byte a read would answer now, without moving the pairing.
  std::uint8_t peekByte(unsigned index) override;
  void knockOutOfStep() { highNext_ = !highNext_; }
  bool inStep() const { return !highNext_; }

  // The sample FIFO, brought up to the clock first.
  std::optional<std::uint16_t> peekSample() override;
  std::optional<std::uint16_t> takeSample() override;
  std::size_t takeSamples(std::span<std::uint16_t> into);
  std::uint8_t fifoStatus();
  std::size_t fifoLevel() const { return fifo_.size(); }

  void advance();
  void fireHardwareTrigger();

  // Knobs.
  std::map<unsigned, InputSignal> signals;
  // Cards on the unit's base channels: they take precedence over signals.
  cards::CardRack cards;
  std::array<std::uint16_t, 4> counterInputs{};
  // `pulses` rising edges on counter n's input: a gated counter counts them;
  // the high counter of a cascaded pair (0 with 2, 1 with 3) counts the
  // low one's wraps while it is gated.
  void pulseCounter(unsigned n, std::uint32_t pulses);
  std::array<std::optional<std::uint16_t>, 4> unitPortInputs{};
  std::array<std::optional<std::uint16_t>, 32> expansionPortInputs{};
  std::optional<std::uint16_t> highSpeedInput;
  bool forcedOverrun = false;

  // What the unit shows.
  std::uint16_t registerValue(unsigned index) const { return registers_[index % kRegisters]; }
  const std::vector<std::uint16_t>& history(unsigned index) const { return history_[index % kRegisters]; }
  std::uint64_t scansAcquired() const { return scansDone_; }
  bool pacerRunning() const { return running_; }
  std::uint64_t pacerDivisor() const;
  std::uint16_t dac(unsigned n) const { return dac_[n % 4]; }
  const std::vector<std::uint16_t>& dacHistory(unsigned n) const { return dacHistory_[n % 4]; }
  bool waveformRunning() const { return waveformRunning_; }
  std::uint16_t referenceDac(bool positive) const { return positive ? positiveRef_ : negativeRef_; }
  std::uint16_t triggerThreshold() const { return threshold_; }
  std::uint16_t triggerHysteresis() const { return hysteresis_; }
  std::uint16_t portOutput(bool expansion, unsigned port) const {
    return expansion ? expansionPorts_[port % 32] : unitPorts_[port % 4];
  }
  std::uint16_t highSpeedOutput() const { return highSpeed_; }
  const std::vector<std::uint16_t>& counterTimerHistory() const { return history_[reg::kCtrTmrControl]; }
  std::uint16_t timerDivisor(unsigned n) const { return registers_[reg::kTimerDivisor0 + (n % 2)]; }
  OptionPort& option() { return option_; }
  const OptionPort& option() const { return option_; }
  ostrane2000::CalEeprom& eeprom() { return eeprom_; }
  const ostrane2000::CalEeprom& eeprom() const { return eeprom_; }
  const std::vector<ScanEntry>& scanList() const { return scanList_; }

 private:
  // Counter control words (register 40): 0x70..0xA0 counter 0..3 or 0xF0
  // all four, bit 0 the gate, bit 1 a one-time clear, bit 2 counting per
  // scan (each scan read clears the counter, or the pair of a cascaded low
  // counter); 0x50 / 0x60 with bit 0 cascade pair 0/2 and 1/3. Timer words
  // are kept only.
  void writeCounterControl(std::uint16_t value);
  std::array<bool, 4> counterGates_{};
  std::array<bool, 4> counterPerScan_{};
  std::array<std::uint16_t, 2> scannedHigh_{};  // a cleared pair's high word, until its scan read
  std::array<bool, 2> counterCascade_{};
  std::int64_t now() const { return clock_(); }
  void writeRegister(unsigned index, std::uint16_t value);
  std::uint16_t readRegister(unsigned index);
  // The value a scan-list entry takes from a register (digital and counter sources).
  std::uint16_t sourceValue(unsigned index) const;
  std::uint16_t sample(const ScanEntry& entry, std::uint64_t scan) const;
  // `sample` as the scan itself reads it: a counter counting per scan is cleared.
  std::uint16_t scanSample(const ScanEntry& entry, std::uint64_t scan);
  // The main channel (0..15) an analog entry's multiplexer words name.
  static unsigned mainChannel(const ScanEntry& entry);
  // The input signal an analog entry reads, a card's aside.
  InputSignal inputSignal(const ScanEntry& entry) const;
  // Whether this step's scans are made a block at a time; remakes the
  // columns when an entry's signal changed.
  bool blockPath();
  void writeAcqControl(std::uint16_t value);
  void writeScanListByte(std::uint8_t value);
  void writeDacControl(std::uint16_t value);
  void writeTestInput(std::uint16_t value);
  void resetFifo();
  void push(std::uint16_t sample);
  void compareAnalogTrigger();

  const Pelmora2000Config config_;
  std::function<std::int64_t()> clock_;

  std::array<std::uint16_t, kRegisters> registers_{};
  std::array<std::vector<std::uint16_t>, kRegisters> history_;
  // Byte pairing.
  bool highNext_ = false;
  std::uint8_t lowLatch_ = 0;
  std::uint16_t readLatch_ = 0;
  std::uint8_t fifoHighLatch_ = 0;  // register 126 after 124

  // Scan list: words arrive a byte at a time (register 1), four words an entry.
  std::vector<ScanEntry> scanList_;
  std::vector<std::uint8_t> scanBytes_;

  // Pacer and FIFO.
  bool running_ = false;
  bool waitingForTrigger_ = false;
  bool triggerSeen_ = false;
  // The analog trigger: the first scan entry's input at each pacer tick
  // since register 89 armed it.
  AnalogComparator comparator_;
  std::int64_t compareOrigin_ = 0;
  std::uint64_t compared_ = 0;
  std::uint64_t scanOffset_ = 0;  // the input's sample index of the run's first scan
  std::int64_t pacerStart_ = 0;
  std::uint64_t scansDone_ = 0;
  ostrane2000::SampleFifo fifo_;
  // The block path's columns and the signals they were made from.
  ostrane2000::ColumnTables columns_;
  std::vector<InputSignal> columnSignals_;
  std::vector<InputSignal> entrySignals_;
  bool overrun_ = false;
  bool testRamp_ = false;
  std::uint16_t rampNext_ = 0;
  bool testInput_ = false;
  std::array<std::uint16_t, 6> testUnlock_{};

  // Outputs, ports.
  std::array<std::uint16_t, 4> dac_{};
  std::array<std::vector<std::uint16_t>, 4> dacHistory_;
  bool waveformRunning_ = false;
  std::uint16_t positiveRef_ = 0, negativeRef_ = 0, threshold_ = 0, hysteresis_ = 0;
  std::array<std::uint16_t, 4> unitPorts_{};
  std::array<std::uint16_t, 32> expansionPorts_{};
  std::uint16_t highSpeed_ = 0;
  int calBusyReads_ = 0;

  OptionPort option_;
  ostrane2000::CalEeprom eeprom_;
};

}  // namespace sim::pelmora2000
