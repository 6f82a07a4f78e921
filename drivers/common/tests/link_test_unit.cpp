#include "link_test_unit.h"

#include <algorithm>

namespace drivers::common::testing {
namespace {

constexpr std::array<std::uint8_t, 7> kWakeNibble = {0x00, 0x1E, 0x00, 0x2E, 0x00, 0xAE, 0xBD};
constexpr std::array<std::uint8_t, 7> kWakeByte = {0x00, 0x1E, 0x00, 0x2E, 0x00, 0xBE, 0xBD};
constexpr std::uint8_t kSleep = 0x4E;
constexpr std::uint8_t kIdGroup = 0xB;
constexpr std::uint8_t kNibbleId = 0x30;
constexpr std::uint8_t kByteId = 0x34;
constexpr std::uint8_t kEppIds[2] = {0xFF, 0x21};
constexpr std::uint8_t kCountLow = 32;
constexpr std::uint8_t kCountHigh = 33;

std::uint8_t registerOf(std::uint8_t bank, std::uint8_t group) {
  return static_cast<std::uint8_t>(((bank << 3) | (group & 7)) & 0x7F);
}

}  // namespace

void LinkTestUnit::loadSamples(std::span<const std::uint16_t> samples) {
  for (std::uint16_t sample : samples) {
    fifo_.push_back(static_cast<std::uint8_t>(sample & 0xFF));
    fifo_.push_back(static_cast<std::uint8_t>(sample >> 8));
  }
}

std::uint8_t LinkTestUnit::takeFifoByte() {
  if (fifo_.empty()) return 0;
  const std::uint8_t byte = fifo_.front();
  fifo_.pop_front();
  return byte;
}

void LinkTestUnit::dataWritten(std::uint8_t data) {
  ieee_.dataWritten(data);
  if (matchWakeUp(data)) return;
  if (spp_ != SppMode::Asleep) sppByte(data);
}

bool LinkTestUnit::matchWakeUp(std::uint8_t data) {
  std::rotate(recent_.begin(), recent_.begin() + 1, recent_.end());
  recent_.back() = data;
  if (recent_ != kWakeNibble && recent_ != kWakeByte) return false;
  spp_ = recent_ == kWakeNibble ? SppMode::Nibble : SppMode::Byte;
  ieee_.reset();
  bank_ = 0;
  latchedRegister_.reset();
  shown_.reset();
  return true;
}

// Command words arrive a byte at a time; the low nibble says what a byte is.
void LinkTestUnit::sppByte(std::uint8_t data) {
  const std::uint8_t low = data & 0x0F;
  const std::uint8_t high = data >> 4;
  if (data == kSleep) {
    spp_ = SppMode::Asleep;
    shown_.reset();
    return;
  }
  if (low == 0xB || data == 0x00) {  // bank select (0x00 before the identification)
    bank_ = high;
    latchedRegister_.reset();
    shown_.reset();
  } else if (low == 0xC || low == 0xD) {  // read: 0xC the high nibble, 0xD the low one
    std::uint8_t value = 0;
    if (high == kIdGroup) {
      value = wrongId.value_or(spp_ == SppMode::Nibble ? kNibbleId : kByteId);
    } else if (low == 0xD && latchedRegister_ == registerOf(bank_, high)) {
      value = latched_;
    } else {
      value = sppRead(high);
    }
    if (spp_ == SppMode::Byte) {
      shown_ = value;
    } else {
      shown_ = static_cast<std::uint8_t>(low == 0xC ? value & 0xF0 : (value & 0x0F) << 4);
    }
  } else if (low >= 1 && low <= 8) {  // write: high nibble here, low nibble on the control lines
    registers[registerOf(bank_, low)] = static_cast<std::uint8_t>((data & 0xF0) | (control_ & 0x0F));
    latchedRegister_.reset();
    shown_.reset();
  }
}

std::uint8_t LinkTestUnit::sppRead(std::uint8_t group) {
  const std::uint8_t reg = registerOf(bank_, group);
  std::uint8_t value = registers[reg];
  if (reg == 1) value = fifo_.size() >= 2 ? fifo_[1] : 0;
  if (reg == 0) {
    value = takeFifoByte();
    (void)takeFifoByte();
  }
  latchedRegister_ = reg;
  latched_ = value;
  return value;
}

void LinkTestUnit::controlWritten(std::uint8_t control) {
  control_ = control;
  if (spp_ != SppMode::Asleep) {
    shown_.reset();  // a control write ends a transfer
    return;
  }
  ieee_.controlWritten(control);
}

std::uint8_t LinkTestUnit::status() {
  if (spp_ == SppMode::Asleep) return ieee_.status();
  if (!shown_) return sim::lpt::kIdleStatus;
  return static_cast<std::uint8_t>((*shown_ & 0xF0) | sim::lpt::kStatusError);
}

std::uint8_t LinkTestUnit::controlLines(std::uint8_t written) {
  if (spp_ != SppMode::Byte || !shown_) return written;
  return static_cast<std::uint8_t>((written & 0xF0) | (*shown_ & 0x0F));
}

std::uint8_t LinkTestUnit::streamRead(std::uint8_t reg) {
  return reg == 0 || reg == 2 ? takeFifoByte() : registers[reg];
}

bool LinkTestUnit::eppWrite(sim::EppRegister reg, std::uint8_t value) {
  if (ieee_.phase() != sim::Ieee1284Peripheral::Phase::Epp) return false;
  if (reg == sim::EppRegister::Address) {
    eppAddress_ = value;
    idReads_ = 0;
  } else {
    registers[registerOf(eppAddress_ >> 4, eppAddress_ & 0x0F)] = value;
  }
  return true;
}

std::optional<std::uint8_t> LinkTestUnit::eppRead(sim::EppRegister reg) {
  if (ieee_.phase() != sim::Ieee1284Peripheral::Phase::Epp) return std::nullopt;
  if (reg == sim::EppRegister::Address) return kEppIds[idReads_++ % 2];
  return streamRead(registerOf(eppAddress_ >> 4, eppAddress_ & 0x0F));
}

// A channel address selects the register; a data byte writes it; turning the
// link round reads it, the count of bytes set in registers 33 and 32.
void LinkTestUnit::ecpReceived(std::uint8_t byte, bool command) {
  if (command) {
    channel_ = byte & 0x7F;
    reverseLeft_ = static_cast<std::uint32_t>(registers[kCountHigh] << 8 | registers[kCountLow]);
  } else {
    registers[channel_] = byte;
    reverseLeft_ = 0;
  }
}

// An empty FIFO sends nothing until samples arrive.
std::optional<std::uint8_t> LinkTestUnit::ecpSend() {
  if (reverseLeft_ == 0 || ((channel_ == 0 || channel_ == 2) && fifo_.empty())) return std::nullopt;
  --reverseLeft_;
  return streamRead(channel_);
}

}  // namespace drivers::common::testing
