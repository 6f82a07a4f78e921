// The calibration EEPROM behind the FPGA: 4,096 16-bit words reached by a
// phase register and a data register (the word protocol in
// sim/ostrane2000_registers.h). Comes from the factory with a valid factory
// table and board-information block; the user table is blank.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace sim::ostrane2000 {

class CalEeprom {
 public:
  CalEeprom(std::uint32_t serialNumber, std::uint32_t deviceType);

  void writePhase(std::uint16_t phase) { phase_ = phase; }
  void writeData(std::uint16_t value);
  std::uint16_t readData() const { return latch_; }

  std::uint16_t word(std::uint32_t address) const { return words_[address % words_.size()]; }
  void setWord(std::uint32_t address, std::uint16_t value) { words_[address % words_.size()] = value; }
  bool updateMode() const { return updateMode_; }

  bool writeFailure = false;  // blocks are not stored; the status stays busy

 private:
  enum class Step : std::uint8_t { Idle, ReadCommand, Reading, WriteCommand, WriteData };
  // Status polls a stored block reads busy for.
  static constexpr int kBusyPolls = 2;

  void commitBlock();
  void storeBytes(std::uint32_t address, const std::vector<std::uint8_t>& bytes);

  std::array<std::uint16_t, 0x1000> words_{};
  std::uint16_t phase_ = 0;
  std::uint16_t latch_ = 0;
  Step step_ = Step::Idle;
  std::uint32_t address_ = 0;
  std::vector<std::uint16_t> block_;
  bool writeEnabled_ = false;
  bool updateMode_ = false;
  int busyPolls_ = 0;
  bool stuckBusy_ = false;
};

// The factory calibration image the board ships with (1,400 bytes, valid).
std::vector<std::uint8_t> factoryCalibrationImage();
// A valid board-information block (32 bytes).
std::vector<std::uint8_t> boardInformationBlock(std::uint32_t serialNumber, std::uint32_t deviceType);

}  // namespace sim::ostrane2000
