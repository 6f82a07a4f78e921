/*
 * Answers the host on a parallel-port cable and turns its traffic into reads and writes of one
 * register file. Data bytes go to the IEEE 1284 peripheral and to the wake-up matcher; a full
 * wake-up pattern opens nibble or byte mode, in which sppByte() decodes the bytes that follow. EPP
 * and ECP traffic has its own entry points, but shares the register file and the command handler.
 * sleep() ends whichever mode is open.
 */
#include "older_link.h"

#include <algorithm>
#include <utility>

namespace sim::parallel_unit {
namespace {

constexpr std::array<std::uint8_t, 7> kWakeNibble = {0x00, 0x1E, 0x00, 0x2E, 0x00, 0xAE, 0xBD};
constexpr std::array<std::uint8_t, 7> kWakeByte = {0x00, 0x1E, 0x00, 0x2E, 0x00, 0xBE, 0xBD};
constexpr std::uint8_t kSleep = 0x4E;
constexpr unsigned kIdentityGroup = 0xB;
constexpr unsigned kCommandNibble = 0xE;
constexpr std::uint8_t kEppIdentity[2] = {0xFF, 0x20};
constexpr std::uint8_t kEppFifoAddress = 0x8C;
constexpr std::uint8_t kWrongIdentityBits = 0x02;
constexpr unsigned kEcpCommandChannel = 0;
constexpr unsigned kEcpFifoChannel = 20;
constexpr unsigned kEcpIdentityChannel = 22;
constexpr unsigned kEcpAliasChannel = 23;  // writes reach register 30, reads register 31
constexpr unsigned kControlRegister = 30, kInterruptRegister = 31;
constexpr unsigned kCountLow = 32, kCountHigh = 33;

// Bank and group (1..8, 8 for the bank's first register) to a register.
std::optional<unsigned> registerOf(unsigned bank, unsigned group) {
  // Bank 1 group 3 is register 11, and bank 1 group 8 is register 8, as 8 & 7 is 0.
  if (group < 1 || group > 8) return std::nullopt;
  return ((bank << 3) | (group & 7)) & 0x7F;
}

}  // namespace

UnitLinkMode OlderLink::mode() const {
  if (spp_ == Spp::Nibble) return UnitLinkMode::Nibble;
  if (spp_ == Spp::Byte) return UnitLinkMode::Byte;
  switch (ieee_.phase()) {
    case Ieee1284Peripheral::Phase::Epp: return UnitLinkMode::Epp;
    case Ieee1284Peripheral::Phase::EcpSetup:
    case Ieee1284Peripheral::Phase::EcpForward:
    case Ieee1284Peripheral::Phase::EcpReverse: return UnitLinkMode::Ecp;
    default: return UnitLinkMode::Asleep;
  }
}

std::uint8_t OlderLink::identity(std::uint8_t value) const {
  return wrongIdentity_ ? static_cast<std::uint8_t>(value ^ kWrongIdentityBits) : value;
}

void OlderLink::sleep() {
  spp_ = Spp::Asleep;
  shown_.reset();
  latchedGroup_.reset();
  streamHigh_.reset();
  ieee_.reset();
}

// ---- nibble and byte modes ----

void OlderLink::dataWritten(std::uint8_t data) {
  ieee_.dataWritten(data);
  // Matched even while a mode is open, so a host can wake the link afresh at any time; the
  // pattern's last byte is consumed here and not decoded.
  if (matchWakeUp(data)) return;
  if (spp_ != Spp::Asleep) sppByte(data);
}

bool OlderLink::matchWakeUp(std::uint8_t data) {
  std::rotate(recent_.begin(), recent_.begin() + 1, recent_.end());
  recent_.back() = data;
  if (recent_ != kWakeNibble && recent_ != kWakeByte) return false;
  // The sleep comes first because it sets spp_ to Asleep; it also clears what an earlier mode
  // left.
  sleep();
  spp_ = recent_ == kWakeNibble ? Spp::Nibble : Spp::Byte;
  bank_ = 0;
  return true;
}

// The low nibble says what a byte is: 0xB a bank select, 0xC or 0xD a read
// of the group in the high nibble (its high or low nibble in 4-bit mode),
// 0xE a link command, 1..8 a write whose value's high nibble rides here and
// low nibble on the control lines.
void OlderLink::sppByte(std::uint8_t data) {
  const unsigned low = data & 0x0F;
  const unsigned high = data >> 4;
  // Tested before the commands, since 0x4E also ends in 0xE.
  if (data == kSleep) {
    sleep();
    return;
  }
  if (low == 0xB || data == 0x00) {
    bank_ = high;
    latchedGroup_.reset();
    shown_.reset();
    return;
  }
  if (low == kCommandNibble) {
    command_(data);
    shown_.reset();
    return;
  }
  if (low == 0xC || low == 0xD) {
    std::uint8_t value = 0;
    if (high == kIdentityGroup) {
      value = identity(spp_ == Spp::Nibble ? kNibbleIdentity : kByteIdentity);
    } else if (low == 0xD && latchedGroup_ == high) {
      // A second read could have an effect of its own, as a read of register 0 takes a sample, so
      // both nibbles come from one readByte(). For the value 0x5A, 0xC shows 0x50 and 0xD shows
      // 0xA0.
      value = latched_;  // the low nibble of the byte already read
    } else if (const std::optional<unsigned> reg = registerOf(bank_, high)) {
      value = registers_.readByte(*reg);
    }
    latchedGroup_ = high;
    latched_ = value;
    if (spp_ == Spp::Byte) shown_ = value;
    else shown_ = static_cast<std::uint8_t>(low == 0xC ? value & 0xF0 : (value & 0x0F) << 4);
    return;
  }
  if (const std::optional<unsigned> reg = registerOf(bank_, low)) {
    // The control lines must be set before the data byte. To write 0x85 to register 11, the host
    // selects bank 1 with 0x1B, puts 5 on the control lines and sends 0x83.
    registers_.writeByte(*reg, static_cast<std::uint8_t>((data & 0xF0) | (control_ & 0x0F)));
    latchedGroup_.reset();
    shown_.reset();
  }
}

void OlderLink::controlWritten(std::uint8_t control) {
  control_ = control;
  // In nibble and byte mode these lines carry write data, so the IEEE 1284 side mustn't take them
  // for negotiation.
  if (spp_ != Spp::Asleep) return;
  ieee_.controlWritten(control);
}

std::uint8_t OlderLink::status() {
  if (spp_ == Spp::Asleep) return ieee_.status();
  if (!shown_) return lpt::kIdleStatus;
  return static_cast<std::uint8_t>((*shown_ & 0xF0) | lpt::kStatusError);
}

std::uint8_t OlderLink::controlLines(std::uint8_t written) const {
  if (spp_ != Spp::Byte || !shown_) return written;
  return static_cast<std::uint8_t>((written & 0xF0) | (*shown_ & 0x0F));
}

// ---- FIFO streams ----

std::optional<std::uint8_t> OlderLink::streamByte() {
  if (streamHigh_) return std::exchange(streamHigh_, std::nullopt);
  const std::optional<std::uint16_t> sample = registers_.takeSample();
  if (!sample) return std::nullopt;
  streamHigh_ = static_cast<std::uint8_t>(*sample >> 8);
  return static_cast<std::uint8_t>(*sample);
}

// ---- EPP ----

bool OlderLink::eppWrite(EppRegister reg, std::uint8_t value) {
  if (ieee_.phase() != Ieee1284Peripheral::Phase::Epp) return false;
  if (reg == EppRegister::Address) {
    eppAddress_ = value;
    // A new address restarts the identity pair and drops a held high byte, so a stream begins on a
    // whole sample.
    idReads_ = 0;
    streamHigh_.reset();
    if (value == kSleep) sleep();
    else if ((value & 0x0F) == kCommandNibble) command_(value);
    return true;
  }
  if (const std::optional<unsigned> target = registerOf(eppAddress_ >> 4, eppAddress_ & 0x0F))
    registers_.writeByte(*target, value);
  return true;
}

std::optional<std::uint8_t> OlderLink::eppRead(EppRegister reg) {
  if (ieee_.phase() != Ieee1284Peripheral::Phase::Epp) return std::nullopt;
  if (reg == EppRegister::Address) return identity(kEppIdentity[idReads_++ % 2]);
  // Checked before registerOf(), which rejects group 0xC. An empty FIFO reads as 0 here, where ECP
  // sends nothing.
  if (eppAddress_ == kEppFifoAddress) return streamByte().value_or(0);
  if ((eppAddress_ & 0x0F) == kIdentityGroup) return identity(kNibbleIdentity);
  const std::optional<unsigned> target = registerOf(eppAddress_ >> 4, eppAddress_ & 0x0F);
  return target ? registers_.readByte(*target) : std::uint8_t{0xFF};
}

// ---- ECP ----

void OlderLink::ecpReceived(std::uint8_t byte, bool command) {
  if (command) {
    channel_ = byte & 0x7F;
    streamHigh_.reset();
    if (channel_ == kEcpFifoChannel) {
      // Two bytes for each sample: 0x01 in register 33 and 0x00 in register 32 ask for 256
      // samples, so 512 bytes. The count is taken when the channel is selected and must be written
      // before that.
      reverseLeft_ = 2u * (registers_.peekByte(kCountHigh) << 8 | registers_.peekByte(kCountLow));
    } else {
      reverseLeft_ = 1;
    }
    return;
  }
  // A data byte cancels the pending read; the channel has to be selected again before ecpSend()
  // answers.
  reverseLeft_ = 0;
  if (channel_ == kEcpCommandChannel) command_(byte);
  else registers_.writeByte(channel_ == kEcpAliasChannel ? kControlRegister : channel_, byte);
}

std::optional<std::uint8_t> OlderLink::ecpSend() {
  if (reverseLeft_ == 0) return std::nullopt;
  std::optional<std::uint8_t> byte;
  if (channel_ == kEcpFifoChannel) byte = streamByte();  // an empty FIFO sends nothing until samples arrive
  else if (channel_ == kEcpIdentityChannel) byte = identity(kNibbleIdentity);
  else byte = registers_.readByte(channel_ == kEcpAliasChannel ? kInterruptRegister : channel_);
  // Only bytes really sent count, so a stream that ran dry resumes with its remainder.
  if (byte) --reverseLeft_;
  return byte;
}

}  // namespace sim::parallel_unit
