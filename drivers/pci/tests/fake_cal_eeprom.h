// A serial EEPROM behind the calibration registers, answering the phase and
// data protocol word by word. Tests preload it and read it back.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace drivers::pci::testing {

class FakeCalEeprom {
 public:
  std::array<std::uint16_t, 4096> words{};
  int blocksCommitted = 0;
  int busyReads = 0;  // status reads that answer busy after each block

  void phase(std::uint16_t value) { phase_ = value; }
  void data(std::uint16_t value);
  std::uint16_t read();

 private:
  enum class Mode { Idle, ReadAddress, Reading, WriteAddress, Collecting, Status };
  std::uint16_t phase_ = 0;
  Mode mode_ = Mode::Idle;
  std::uint16_t address_ = 0;
  bool writeEnabled_ = false;
  int busyLeft_ = 0;
  std::vector<std::uint16_t> block_;
};

}  // namespace drivers::pci::testing
