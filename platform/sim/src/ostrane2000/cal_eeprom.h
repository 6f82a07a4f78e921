// The calibration EEPROM behind the FPGA: 4,096 16-bit words reached by a
// phase register and a data register (the word protocol in
// sim/ostrane2000_registers.h). Comes from the factory with a valid factory
// table and board-information block; the user table is blank.
//
// Write protection: a block is stored only in update mode and only inside
// the area that mode opened (0x100: the factory table and the board
// information, 0x800 up; 0x108: the user table, below 0x800). Any other
// block is refused: not stored, and the status never reads busy for it.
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
  bool updateMode() const { return updateArea_ != Area::None; }

  bool writeFailure = false;  // blocks are not stored; the status stays busy

 private:
  enum class Step : std::uint8_t { Idle, ReadCommand, Reading, WriteCommand, WriteData };
  enum class Area : std::uint8_t { None, Factory, User };
  bool writable(std::uint32_t address) const;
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
  Area updateArea_ = Area::None;
  int busyPolls_ = 0;
  bool stuckBusy_ = false;
};

// The factory calibration image the board ships with (1,400 bytes, valid).
std::vector<std::uint8_t> factoryCalibrationImage();
// A valid board-information block (32 bytes).
std::vector<std::uint8_t> boardInformationBlock(std::uint32_t serialNumber, std::uint32_t deviceType);

}  // namespace sim::ostrane2000
