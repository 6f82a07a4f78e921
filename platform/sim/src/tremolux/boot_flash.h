// The signal processor's boot flash: 8 pages of 16 KiB, seen in program
// memory while DM 0x2100 bit 2 opens the window (page = bits 0, 1 and 3).
// A byte travels in bits 15..8 of a PM word and reads back with 0xFF in the
// other bytes. Programming and page erase take the usual unlock sequences
// (0xAA at 0x2555, 0x55 at 0x22AA, then 0xA0, or 0x80 and a second unlock
// followed by 0x30 anywhere in the page); the device is done at once.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace sim::tremolux {

class BootFlash {
 public:
  static constexpr std::size_t kPages = 8, kPageBytes = 0x4000;

  BootFlash() : bytes_(kPages * kPageBytes, 0xFF) {}

  void control(std::uint16_t word) { control_ = word; }
  std::uint16_t control() const { return control_; }
  bool windowOpen() const { return control_ & 4; }
  unsigned page() const { return (control_ & 3) | ((control_ >> 1) & 4); }

  std::uint32_t read(std::uint16_t address) const;
  void write(std::uint16_t address, std::uint32_t word);

  std::uint8_t byte(unsigned page, std::uint16_t address) const { return bytes_[at(page, address)]; }
  void setByte(unsigned page, std::uint16_t address, std::uint8_t value) { bytes_[at(page, address)] = value; }

 private:
  enum class Step : std::uint8_t { Idle, Unlocked1, Unlocked2, Program, EraseArmed, EraseUnlocked1, EraseUnlocked2 };
  static std::size_t at(unsigned page, std::uint16_t address) { return (page % kPages) * kPageBytes + (address % kPageBytes); }

  std::vector<std::uint8_t> bytes_;
  std::uint16_t control_ = 0;
  Step step_ = Step::Idle;
};

}  // namespace sim::tremolux
