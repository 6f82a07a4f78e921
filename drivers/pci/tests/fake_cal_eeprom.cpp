#include "fake_cal_eeprom.h"

namespace drivers::pci::testing {

void FakeCalEeprom::data(std::uint16_t value) {
  switch (phase_) {
    case 4:
      if (value == 3) mode_ = Mode::ReadAddress;
      return;
    case 6:
      if (mode_ == Mode::ReadAddress) {
        address_ = value;
        mode_ = Mode::Reading;
      }
      return;  // data 0 while reading only clocks the next word out
    case 2:
      return;  // the last word of a read, or leaving update mode
    case 1:
      writeEnabled_ = value == 6;
      return;
    case 5:
      if (value == 2) mode_ = Mode::WriteAddress;
      return;
    case 7:
      if (mode_ == Mode::WriteAddress) {
        address_ = value;
        block_.clear();
        mode_ = Mode::Collecting;
      } else if (mode_ == Mode::Collecting) {
        block_.push_back(value);
      }
      return;
    case 3:
      if (mode_ == Mode::Collecting) {
        block_.push_back(value);
        if (writeEnabled_) {
          for (std::size_t i = 0; i < block_.size(); ++i) words[(address_ + i) % words.size()] = block_[i];
          ++blocksCommitted;
        }
        busyLeft_ = busyReads;
        mode_ = Mode::Status;
      }
      return;  // otherwise entering update mode
    case 0:
      if (value == 4) writeEnabled_ = false;
      mode_ = Mode::Idle;
      return;
    default:
      return;
  }
}

std::uint16_t FakeCalEeprom::read() {
  if (mode_ == Mode::Status) {
    if (busyLeft_ > 0) {
      --busyLeft_;
      return 1;
    }
    return 0;
  }
  if (mode_ != Mode::Reading) return 0xFFFF;
  const std::uint16_t value = words[address_ % words.size()];
  ++address_;
  if (phase_ == 2) mode_ = Mode::Idle;
  return value;
}

}  // namespace drivers::pci::testing
