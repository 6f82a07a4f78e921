#include "tremolux/adc_flash.h"

#include <algorithm>

namespace sim::tremolux {
namespace {

constexpr unsigned kBootBlockPage = 3;

}  // namespace

void AdcFlash::command(std::uint16_t word) {
  if (!selected()) return;
  if (mode_ == Mode::ProgramNext) {
    if (!stuckBusy_) words_[page() * kPageWords + address_] &= word;
    mode_ = Mode::Status;
    return;
  }
  if (mode_ == Mode::EraseNext) {
    if (word == 0xD0 && !stuckBusy_) eraseBlock();
    mode_ = Mode::Status;
    return;
  }
  switch (word & 0xFF) {
    case 0x40: mode_ = Mode::ProgramNext; break;
    case 0x20: mode_ = Mode::EraseNext; break;
    case 0x70: mode_ = Mode::Status; break;
    case 0xFF: mode_ = Mode::Array; break;
    default: break;
  }
}

std::uint16_t AdcFlash::read() const {
  if (mode_ == Mode::Array) return selected() ? word(page(), address_) : 0xFFFF;
  return stuckBusy_ ? 0 : kReady;
}

void AdcFlash::eraseBlock() {
  std::size_t from = 0, to = kPageWords;
  if (page() == kBootBlockPage && address_ >= 0xC000) {
    from = address_ & 0xF000;
    to = from == 0xE000 ? kPageWords : from + 0x1000;
  } else if (page() == kBootBlockPage) {
    to = 0xC000;
  }
  const auto base = words_.begin() + static_cast<std::ptrdiff_t>(page() * kPageWords);
  std::fill(base + static_cast<std::ptrdiff_t>(from), base + static_cast<std::ptrdiff_t>(to), 0xFFFF);
}

}  // namespace sim::tremolux
