// A Pelmora/2000 unit behind the link operations, for the engine's own
// tests: the FPGA's byte pairing (which a test can knock out of step), its
// registers, the sample FIFO with its status register, the Pxm46 option
// port, the flash and the calibration EEPROM. Every link operation is
// traced. One fake at a time: the link operations find it through a global.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <vector>

#include "drivers/common/link/link_ops.h"

namespace drivers::portable::pelmora2000::testing {

struct LinkCall {
  enum Kind { Write, Read } kind;
  std::uint16_t word;
  std::uint8_t byte;
  friend bool operator==(const LinkCall&, const LinkCall&) = default;
};

class FakeUnit {
 public:
  FakeUnit();
  ~FakeUnit();
  FakeUnit(const FakeUnit&) = delete;
  FakeUnit& operator=(const FakeUnit&) = delete;

  static const common::LinkOps& ops();

  // Knobs.
  bool pxm46Fitted = true;
  void knockOutOfStep() { phase_ = 1; }

  void pushSamples(const std::vector<std::uint16_t>& samples);
  std::size_t fifoSize();

  // What the engine did.
  std::vector<LinkCall> trace();
  void clearTrace();
  // 16-bit values written to a register, in order (byte pairs assembled).
  std::vector<std::uint16_t> writesTo(std::uint32_t reg);
  std::uint16_t registerValue(std::uint32_t reg);
  std::array<std::uint16_t, 0x1000> eeprom{};
  std::size_t eepromWordsWritten = 0;
  std::map<std::uint32_t, std::uint8_t> flash;
  std::vector<std::uint16_t> optionMemory;  // the last download, as written
  std::uint8_t fpgaVersion = 0x23;

 private:
  friend struct FakeOps;
  void write(std::uint16_t word, std::uint8_t value);
  std::uint8_t read(std::uint16_t word);
  void readFifo(std::span<std::uint16_t> samples);
  void commitWord(std::uint32_t reg, std::uint16_t value);
  void commitByte(std::uint32_t reg, std::uint8_t value);
  std::uint16_t readValue(std::uint32_t reg);
  void eepromData(std::uint16_t value);

  std::mutex lock_;
  std::vector<LinkCall> trace_;
  std::map<std::uint32_t, std::vector<std::uint16_t>> writes_;
  std::array<std::uint16_t, 128> registers_{};
  int phase_ = 0;  // 0: next byte is a low byte
  std::uint8_t latch_ = 0;
  std::deque<std::uint16_t> fifo_;
  // Option port.
  std::uint8_t optionCommand_ = 0;
  std::vector<std::uint8_t> optionData_;
  std::uint32_t readAddress_ = 0;
  bool readingFlash_ = false;
  std::uint8_t lastWritten_ = 0xFF;
  bool testInput_ = false;
  std::size_t sequenceIndex_ = 0;
  // EEPROM.
  std::uint16_t eepromPhase_ = 0;
  bool eepromFirstData_ = true;
  bool eepromWriting_ = false;
  std::uint32_t eepromRead_ = 0;
  std::uint32_t eepromWrite_ = 0;
};

}  // namespace drivers::portable::pelmora2000::testing
