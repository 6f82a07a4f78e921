#include "tremolux/boot_flash.h"

#include <algorithm>

namespace sim::tremolux {
namespace {

constexpr std::uint16_t kUnlock1 = 0x2555, kUnlock2 = 0x22AA;

}  // namespace

std::uint32_t BootFlash::read(std::uint16_t address) const {
  return 0xFF00FFu | std::uint32_t{bytes_[at(page(), address)]} << 8;
}

void BootFlash::write(std::uint16_t address, std::uint32_t word) {
  const auto data = static_cast<std::uint8_t>(word >> 8);
  const bool first = address == kUnlock1 && data == 0xAA, second = address == kUnlock2 && data == 0x55;
  switch (step_) {
    case Step::Idle: step_ = first ? Step::Unlocked1 : Step::Idle; break;
    case Step::Unlocked1: step_ = second ? Step::Unlocked2 : Step::Idle; break;
    case Step::Unlocked2:
      step_ = address != kUnlock1 ? Step::Idle : data == 0xA0 ? Step::Program : data == 0x80 ? Step::EraseArmed : Step::Idle;
      break;
    case Step::Program:
      bytes_[at(page(), address)] &= data;  // programming only clears bits
      step_ = Step::Idle;
      break;
    case Step::EraseArmed: step_ = first ? Step::EraseUnlocked1 : Step::Idle; break;
    case Step::EraseUnlocked1: step_ = second ? Step::EraseUnlocked2 : Step::Idle; break;
    case Step::EraseUnlocked2:
      if (data == 0x30) {
        const auto from = bytes_.begin() + static_cast<std::ptrdiff_t>(at(page(), 0));
        std::fill(from, from + kPageBytes, 0xFF);
      }
      step_ = Step::Idle;
      break;
  }
}

}  // namespace sim::tremolux
