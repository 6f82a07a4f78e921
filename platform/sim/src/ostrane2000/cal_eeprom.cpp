#include "cal_eeprom.h"

#include <cstring>

#include "sim/ostrane2000_registers.h"

namespace sim::ostrane2000 {

namespace {

// Protocol phases (written to the control register before a data word).
constexpr std::uint16_t kPhaseWriteDisable = 0;
constexpr std::uint16_t kPhaseWriteEnable = 1;
constexpr std::uint16_t kPhaseEnd = 2;
constexpr std::uint16_t kPhaseLast = 3;
constexpr std::uint16_t kPhaseRead = 4;
constexpr std::uint16_t kPhaseWrite = 5;
constexpr std::uint16_t kPhaseReadAddress = 6;
constexpr std::uint16_t kPhaseWriteAddress = 7;
// Update mode: entered with these words in the last phase, left with 0x18C.
constexpr std::uint16_t kUpdateFactory = 0x100;
constexpr std::uint16_t kUpdateUser = 0x108;
constexpr std::uint16_t kUpdateLeave = 0x18C;

// Factory constants, distinct from the driver's defaults (0x800, 0xC00, 0x80,
// 0x000/0xFFF) so that a test can tell a loaded table from the defaults.
constexpr std::uint16_t kFactoryOffset = 0x810;
constexpr std::uint16_t kFactoryGain = 0xC10;
constexpr std::uint8_t kFactoryPositiveRef = 0x90;
constexpr std::uint8_t kFactoryNegativeRef = 0x70;
constexpr std::uint16_t kFactoryTrigOffset = 0x010;
constexpr std::uint16_t kFactoryTrigGain = 0xFF0;

void put16(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint16_t value) {
  bytes[at] = static_cast<std::uint8_t>(value);
  bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
}
void put32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
  put16(bytes, at, static_cast<std::uint16_t>(value));
  put16(bytes, at + 2, static_cast<std::uint16_t>(value >> 16));
}
void sealChecksum(std::vector<std::uint8_t>& bytes) {
  std::uint8_t sum = 0;
  for (std::size_t i = 0; i + 1 < bytes.size(); ++i) sum = static_cast<std::uint8_t>(sum + bytes[i]);
  bytes.back() = static_cast<std::uint8_t>(0x100 - sum);
}

}  // namespace

std::vector<std::uint8_t> factoryCalibrationImage() {
  std::vector<std::uint8_t> image(kCalImageBytes, 0);
  put32(image, 0, kCalStartMarker);
  constexpr std::size_t kEntries = (16 + 8) * 7 * 2;  // single-ended then differential, contiguous
  for (std::size_t entry = 0; entry < kEntries; ++entry) {
    put16(image, 4 + entry * 4, kFactoryOffset);
    put16(image, 6 + entry * 4, kFactoryGain);
  }
  for (std::size_t entry = 0; entry < 4; ++entry) {
    put16(image, 1348 + entry * 4, kFactoryTrigOffset);
    put16(image, 1350 + entry * 4, kFactoryTrigGain);
  }
  image[1364] = kFactoryPositiveRef;
  image[1365] = kFactoryNegativeRef;
  put32(image, 1368, 0x12345678);
  std::memcpy(&image[1372], "01/15/2026", 11);
  std::memcpy(&image[1383], "12:00:00", 9);
  put32(image, 1392, kCalEndMarker);
  sealChecksum(image);
  return image;
}

std::vector<std::uint8_t> boardInformationBlock(std::uint32_t serialNumber, std::uint32_t deviceType) {
  std::vector<std::uint8_t> block(kBoardInfoBytes, 0);
  put32(block, 0, kBoardInfoMarker);
  put32(block, 4, serialNumber);
  put32(block, 8, deviceType);
  sealChecksum(block);
  return block;
}

CalEeprom::CalEeprom(std::uint32_t serialNumber, std::uint32_t deviceType) {
  words_.fill(0xFFFF);
  storeBytes(kFactoryTableAddress, factoryCalibrationImage());
  storeBytes(kBoardInfoAddress, boardInformationBlock(serialNumber, deviceType));
}

void CalEeprom::storeBytes(std::uint32_t address, const std::vector<std::uint8_t>& bytes) {
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
    setWord(address + static_cast<std::uint32_t>(i / 2), static_cast<std::uint16_t>(bytes[i] | bytes[i + 1] << 8));
}

void CalEeprom::writeData(std::uint16_t value) {
  switch (step_) {
    case Step::ReadCommand:
      if (phase_ == kPhaseReadAddress) {
        address_ = value;
        step_ = Step::Reading;
        return;
      }
      break;
    case Step::Reading:
      // Each data write clocks the next word out to the data register.
      latch_ = word(address_++);
      if (phase_ != kPhaseReadAddress) step_ = Step::Idle;
      return;
    case Step::WriteCommand:
      if (phase_ == kPhaseWriteAddress) {
        address_ = value;
        block_.clear();
        step_ = Step::WriteData;
        return;
      }
      break;
    case Step::WriteData:
      block_.push_back(value);
      if (phase_ == kPhaseLast || block_.size() == kEepromBlockWords) {
        commitBlock();
        step_ = Step::Idle;
      }
      return;
    case Step::Idle:
      break;
  }
  step_ = Step::Idle;
  if (value == kEepromStatusCommand) {
    if (busyPolls_ > 0) --busyPolls_;
    latch_ = (stuckBusy_ || busyPolls_ > 0) ? kEepromBusy : 0;
    return;
  }
  switch (phase_) {
    case kPhaseRead:
      if (value == kEepromReadCommand) step_ = Step::ReadCommand;
      break;
    case kPhaseWriteEnable:
      if (value == kEepromWriteEnable) writeEnabled_ = true;
      break;
    case kPhaseWrite:
      if (value == kEepromWriteCommand && writeEnabled_) step_ = Step::WriteCommand;
      break;
    case kPhaseWriteDisable:
      if (value == kEepromWriteDisable) writeEnabled_ = false;
      break;
    case kPhaseLast:
      if (value == kUpdateFactory) updateArea_ = Area::Factory;
      if (value == kUpdateUser) updateArea_ = Area::User;
      break;
    case kPhaseEnd:
      if (value == kUpdateLeave) updateArea_ = Area::None;
      break;
    default:
      break;
  }
}

bool CalEeprom::writable(std::uint32_t address) const {
  switch (updateArea_) {
    case Area::Factory: return address >= kFactoryTableAddress && address < kEepromWords;
    case Area::User: return address < kFactoryTableAddress;
    case Area::None: return false;
  }
  return false;
}

void CalEeprom::commitBlock() {
  if (!writable(address_)) return;
  if (writeFailure) {
    stuckBusy_ = true;
    return;
  }
  stuckBusy_ = false;
  // A block stays inside its 16-word page, as a serial EEPROM's page write does.
  const std::uint32_t page = address_ & ~0xFu;
  for (std::size_t i = 0; i < block_.size(); ++i)
    setWord(page + ((address_ + static_cast<std::uint32_t>(i)) & 0xFu), block_[i]);
  busyPolls_ = kBusyPolls;
}

}  // namespace sim::ostrane2000
