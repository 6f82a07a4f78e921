// The unit's second flash (the ADC flash): 4 pages of 64 Ki 16-bit words,
// the page chosen by unit register 13 (bit 7 enables, bit 4 and bit 3 the
// page's low and high bit), commands written to DM 0x2300 and the word
// address to DM 0x3500. Commands: 0x40 then a word programs it at the
// address; 0x20 then 0xD0 erases the block holding the address (a whole
// page, or on page 3 the blocks below 0xC000, 0xC000, 0xD000, 0xE000);
// 0x70 reads the status (0x80 ready), 0xFF the array.
#pragma once

#include <cstdint>
#include <vector>

namespace sim::tremolux {

class AdcFlash {
 public:
  static constexpr std::size_t kPages = 4, kPageWords = 0x10000;
  static constexpr std::uint16_t kReady = 0x80;

  AdcFlash() : words_(kPages * kPageWords, 0xFFFF) {}

  void selectPage(std::uint8_t registerValue) { select_ = registerValue; }
  bool selected() const { return select_ & 0x80; }
  unsigned page() const { return ((select_ >> 4) & 1) | (((select_ >> 3) & 1) << 1); }
  void setAddress(std::uint16_t address) { address_ = address; }

  void command(std::uint16_t word);
  std::uint16_t read() const;

  std::uint16_t word(unsigned page, std::uint16_t address) const { return words_[(page % kPages) * kPageWords + address]; }
  void setWord(unsigned page, std::uint16_t address, std::uint16_t value) { words_[(page % kPages) * kPageWords + address] = value; }
  // Knob: the status stays busy (erase and program never finish).
  void setStuckBusy(bool on) { stuckBusy_ = on; }

 private:
  enum class Mode : std::uint8_t { Array, Status, ProgramNext, EraseNext };
  void eraseBlock();

  std::vector<std::uint16_t> words_;
  std::uint8_t select_ = 0;
  std::uint16_t address_ = 0;
  Mode mode_ = Mode::Array;
  bool stuckBusy_ = false;
};

}  // namespace sim::tremolux
