/*
 * Turns command and data bytes into option loads, flash cycles and one latched answer. command()
 * acts at once or sets the state that data() consults: with the option on, bytes go to
 * optionData(), otherwise they build the flash address and data byte or land in enable_. A flash
 * cycle needs command 3, three address bytes and a data byte before command 5, which lets
 * writeCycle() advance the JEDEC sequence.
 */
#include "pelmora2000/option_port.h"

namespace sim::pelmora2000 {
namespace {

enum Command : std::uint8_t {
  kFpgaVersion = 2, kLoadAddress = 3, kReadFlash = 4, kWriteCycle = 5, kFlashOn = 6, kFlashOff = 7,
  kOptionOn = 8, kOptionOff = 9,
};
enum OptionCommand : std::uint8_t { kOptionStatus = 0, kOptionSamples = 4, kOptionLimit = 6 };

}  // namespace

OptionPort::OptionPort(bool pxm46, std::uint8_t fpgaVersion)
    : pxm46_(pxm46), fpgaVersion_(fpgaVersion), memory_(kMemorySamples, 0), flash_(kFlashBytes, 0xFF) {}

// Sample memory, limit_, loaded_ and the flash sequence keep their values.
void OptionPort::reset() {
  option_ = Option::Off;
  limitBytes_ = 0;
  lowHalf_ = true;
}

void OptionPort::command(std::uint8_t value) {
  lastCommand_ = value;
  switch (value) {
    case kFpgaVersion: latch_ = fpgaVersion_; break;
    case kLoadAddress: addressBytes_ = 0; break;
    case kReadFlash: latch_ = flash_[address_ % kFlashBytes]; break;
    case kWriteCycle: writeCycle(); break;
    // Also ends a sample load, which has no length of its own, so the next data byte is an option
    // command again.
    case kOptionOn: option_ = Option::Command; break;
    case kOptionOff: option_ = Option::Off; break;
    default: break;  // flash mode on and off change nothing here
  }
}

void OptionPort::data(std::uint8_t value) {
  if (option_ != Option::Off) {
    optionData(value);
    return;
  }
  if (lastCommand_ == kLoadAddress) {
    if (addressBytes_ < 3) {
      const int shift = 8 * addressBytes_;
      // Low byte first: 0xAA, 0x2A, 0x01 give address 0x12AAA.
      address_ = (address_ & ~(0xFFu << shift)) | static_cast<std::uint32_t>(value) << shift;
      ++addressBytes_;
    } else {
      byte_ = value;
    }
    return;
  }
  enable_ = value;  // what precedes the option command
}

void OptionPort::optionData(std::uint8_t value) {
  switch (option_) {
    case Option::Command:
      if (value == kOptionStatus) {
        latch_ = pxm46_ ? kPxm46Id : 0xFF;
      } else if (value == kOptionLimit) {
        option_ = Option::Limit;
        limit_ = 0;
        limitBytes_ = 0;
      } else if (value == kOptionSamples) {
        option_ = Option::Samples;
        loaded_ = 0;
        lowHalf_ = true;
      }
      break;
    case Option::Limit:
      limit_ |= static_cast<std::uint32_t>(value) << (8 * limitBytes_);
      // The third byte completes the value and returns to option commands.
      if (++limitBytes_ == 3) option_ = Option::Command;
      break;
    case Option::Samples:
      if (!pxm46_) break;
      if (lowHalf_) {
        // The low half waits here for its partner: 0x34 then 0x12 store 0x1234. Once the memory is
        // full, further samples are dropped.
        lowByte_ = value;
      } else if (loaded_ < memory_.size()) {
        memory_[loaded_++] = static_cast<std::uint16_t>(value << 8 | lowByte_);
      }
      lowHalf_ = !lowHalf_;
      break;
    case Option::Off:
      break;
  }
}

// JEDEC: two unlock cycles, then program (0xA0) or erase (0x80, two more
// unlocks, 0x30 at the sector). Anything else starts the sequence again.
void OptionPort::writeCycle() {
  const std::uint32_t address = address_ % kFlashBytes;
  if (programNext_) {
    flash_[address] &= byte_;  // programming only clears bits
    programNext_ = false;
    jedecStep_ = 0;
    return;
  }
  const bool unlock1 = (address & 0xFFF) == 0x555 && byte_ == 0xAA;
  const bool unlock2 = (address & 0xFFF) == 0x2AA && byte_ == 0x55;
  if (jedecStep_ == 0 && unlock1) {
    jedecStep_ = 1;
  } else if (jedecStep_ == 1 && unlock2) {
    jedecStep_ = 2;
  } else if (jedecStep_ == 2 && !eraseArmed_ && byte_ == 0xA0) {
    programNext_ = true;
    jedecStep_ = 0;
  } else if (jedecStep_ == 2 && !eraseArmed_ && byte_ == 0x80) {
    eraseArmed_ = true;
    jedecStep_ = 0;
  } else if (jedecStep_ == 2 && eraseArmed_ && byte_ == 0x30) {
    // The mask works because the sector size is a power of two: 0x2ABCD lies in the sector at
    // 0x20000.
    const std::uint32_t sector = address & ~(kSectorBytes - 1);
    for (std::uint32_t i = 0; i < kSectorBytes; ++i) flash_[sector + i] = 0xFF;
    eraseArmed_ = false;
    jedecStep_ = 0;
  } else {
    // A first unlock cycle in the wrong place already counts as the start of a new sequence.
    jedecStep_ = unlock1 ? 1 : 0;
    eraseArmed_ = false;
  }
}

}  // namespace sim::pelmora2000
