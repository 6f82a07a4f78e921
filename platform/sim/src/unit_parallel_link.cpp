/*
 * Turns the host's parallel port traffic into register and FIFO accesses of the unit. A seven-byte
 * wake-up sequence on the data lines enters nibble or byte mode, where data bytes are commands and
 * answers appear on the status and control lines; otherwise the IEEE 1284 peripheral follows the
 * lines, and its phase decides whether EPP accesses are answered. EPP and ECP share the handling
 * of register 0, whose read stays open until the next access shows whether it began a FIFO stream.
 */
#include "unit_parallel_link.h"

#include <algorithm>

namespace sim {
namespace {

constexpr std::array<std::uint8_t, 7> kWakeNibble = {0x00, 0x1E, 0x00, 0x2E, 0x00, 0xAE, 0xBD};
constexpr std::array<std::uint8_t, 7> kWakeByte = {0x00, 0x1E, 0x00, 0x2E, 0x00, 0xBE, 0xBD};
constexpr std::uint8_t kSleep = 0x4E;
constexpr unsigned kIdGroup = 0xB;
constexpr std::uint8_t kNibbleId = 0x30;
constexpr std::uint8_t kByteId = 0x34;
constexpr std::uint8_t kEppIds[2] = {0xFF, 0x21};
constexpr std::uint8_t kWrongIdentityBits = 0x02;
constexpr unsigned kFifoHighWindow = 1;
constexpr std::uint8_t kEppFifoStream = 0x02;  // bank 0, group 2
constexpr unsigned kEcpStreamChannel = 2;
constexpr unsigned kCountLow = 32, kCountHigh = 33;

// Bank and group (1..8, 8 for the bank's first register) to a register.
std::optional<unsigned> registerOf(unsigned bank, unsigned group) {
  // Bank 2, group 3 is register 19; group 8 masks to 0, so bank 1, group 8 is register 8.
  if (group < 1 || group > 8) return std::nullopt;
  return ((bank << 3) | (group & 7)) & 0x7F;
}

}  // namespace

UnitLinkMode UnitParallelLink::mode() const {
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

// ---- nibble and byte modes ----

void UnitParallelLink::dataWritten(std::uint8_t data) {
  ieee_.dataWritten(data);
  // The byte that completes a wake-up must stop here: 0xBD would otherwise run as a read command
  // for the identity group.
  if (matchWakeUp(data)) return;
  if (spp_ != Spp::Asleep) sppByte(data);
}

bool UnitParallelLink::matchWakeUp(std::uint8_t data) {
  std::rotate(recent_.begin(), recent_.begin() + 1, recent_.end());
  recent_.back() = data;
  if (recent_ != kWakeNibble && recent_ != kWakeByte) return false;
  spp_ = recent_ == kWakeNibble ? Spp::Nibble : Spp::Byte;
  ieee_.reset();
  bank_ = 0;
  fifoWindow_ = false;
  latchedRegister_.reset();
  shown_.reset();
  return true;
}

// Command words arrive a byte at a time; the low nibble says what a byte is:
// 0xB a bank select, 0xC or 0xD a read of the group in the high nibble (its
// high or low nibble in 4-bit mode), 1..8 a write whose value's high nibble
// rides here and low nibble on the control lines.
void UnitParallelLink::sppByte(std::uint8_t data) {
  const unsigned low = data & 0x0F;
  const unsigned high = data >> 4;
  if (data == kSleep) {
    spp_ = Spp::Asleep;
    shown_.reset();
    return;
  }
  if (low == 0xB || data == 0x00) {
    bank_ = high;
    fifoWindow_ = false;
    latchedRegister_.reset();
    shown_.reset();
    return;
  }
  if (low == 0xC || low == 0xD) {
    std::uint8_t value = 0;
    const std::optional<unsigned> reg = registerOf(bank_, high);
    if (high == kIdGroup) {
      value = spp_ == Spp::Nibble ? kNibbleId : kByteId;
      // The identity answers in whatever bank is selected and leaves the latched register value as
      // it was.
      if (wrongIdentity_) value ^= kWrongIdentityBits;
    } else if (low == 0xD && reg && latchedRegister_ == reg) {
      value = latched_;  // the low nibble of the byte already latched
    } else if (reg) {
      value = sppRead(*reg);
    }
    // In nibble mode both halves travel in the high four bits: for 0xA7, command 0xC shows 0xA0
    // and 0xD shows 0x70.
    if (spp_ == Spp::Byte) shown_ = value;
    else shown_ = static_cast<std::uint8_t>(low == 0xC ? value & 0xF0 : (value & 0x0F) << 4);
    return;
  }
  if (const std::optional<unsigned> reg = registerOf(bank_, low)) {
    // The low nibble comes from the last control write, so the host must set it before the data
    // byte: control 0x0A, then data 0x53 in bank 0, writes 0x5A to register 3.
    fpga_.writeByte(*reg, static_cast<std::uint8_t>((data & 0xF0) | (control_ & 0x0F)));
    latchedRegister_.reset();
    shown_.reset();
  }
}

std::uint8_t UnitParallelLink::sppRead(unsigned reg) {
  std::uint8_t value = 0;
  if (reg == kFifoHighWindow) {
    // Reading the high byte only peeks, and opens the window in which register 0 takes the sample
    // and gives its low byte: 0x1234 reads as 0x12, then 0x34. The window stays open until a bank
    // select or wake-up.
    fifoWindow_ = true;
    value = static_cast<std::uint8_t>(fpga_.peekSample().value_or(0) >> 8);
  } else if (reg == 0 && fifoWindow_) {
    value = static_cast<std::uint8_t>(fpga_.takeSample().value_or(0));
  } else {
    value = fpga_.readByte(reg);
  }
  latchedRegister_ = reg;
  latched_ = value;
  return value;
}

void UnitParallelLink::controlWritten(std::uint8_t control) {
  control_ = control;
  if (spp_ != Spp::Asleep) {
    shown_.reset();  // a control write ends a transfer
    return;
  }
  ieee_.controlWritten(control);
}

std::uint8_t UnitParallelLink::status() {
  if (spp_ == Spp::Asleep) return ieee_.status();
  if (!shown_) return lpt::kIdleStatus;
  return static_cast<std::uint8_t>((*shown_ & 0xF0) | lpt::kStatusError);
}

std::uint8_t UnitParallelLink::controlLines(std::uint8_t written) const {
  // Byte mode splits the answer: of 0x34, the status lines carry the 3 and these lines the 4.
  if (spp_ != Spp::Byte || !shown_) return written;
  return static_cast<std::uint8_t>((written & 0xF0) | (*shown_ & 0x0F));
}

std::optional<std::uint8_t> UnitParallelLink::dataLines() const { return ieee_.dataLines(); }

// ---- register 0 and the FIFO in EPP and ECP ----

std::uint8_t UnitParallelLink::openZeroRead() {
  // Answers with the low byte of the FIFO's head without taking the sample, because only the next
  // access tells whether the host wanted the register or the stream.
  zeroOpen_ = true;
  const std::optional<std::uint16_t> head = fpga_.peekSample();
  return head ? static_cast<std::uint8_t>(*head) : fpga_.peekByte(0);
}

// Closes an open register 0 read. For a stream it takes the sample whose low byte was already sent
// and keeps the high byte to go next; otherwise it makes the real register read and the sample
// stays in the FIFO.
void UnitParallelLink::settleZeroRead(bool fifo) {
  if (!zeroOpen_) return;
  zeroOpen_ = false;
  streaming_ = fifo;
  streamHigh_.reset();
  if (!fifo) {
    (void)fpga_.readByte(0);
    return;
  }
  if (const std::optional<std::uint16_t> head = fpga_.takeSample()) streamHigh_ = static_cast<std::uint8_t>(*head >> 8);
}

// The FIFO's bytes, low byte first; nothing while it is empty.
std::optional<std::uint8_t> UnitParallelLink::streamByte() {
  if (streamHigh_) {
    const std::uint8_t high = *streamHigh_;
    streamHigh_.reset();
    return high;
  }
  const std::optional<std::uint16_t> sample = fpga_.takeSample();
  if (!sample) return std::nullopt;
  streamHigh_ = static_cast<std::uint8_t>(*sample >> 8);
  return static_cast<std::uint8_t>(*sample);
}

// ---- EPP ----

bool UnitParallelLink::eppWrite(EppRegister reg, std::uint8_t value) {
  if (ieee_.phase() != Ieee1284Peripheral::Phase::Epp) return false;
  if (reg == EppRegister::Address) {
    const bool continues = value == kEppFifoStream && zeroOpen_;
    settleZeroRead(continues);
    // With no zero read open, the call above returns early and leaves the flag alone, so a running
    // stream has to be ended here.
    if (!continues) streaming_ = false;
    eppAddress_ = value;
    idReads_ = 0;
    return true;
  }
  settleZeroRead(false);
  streaming_ = false;
  if (const std::optional<unsigned> target = registerOf(eppAddress_ >> 4, eppAddress_ & 0x0F))
    fpga_.writeByte(*target, value);
  return true;
}

std::optional<std::uint8_t> UnitParallelLink::eppRead(EppRegister reg) {
  if (ieee_.phase() != Ieee1284Peripheral::Phase::Epp) return std::nullopt;
  if (reg == EppRegister::Address) {
    // The two identity bytes alternate, starting again at 0xFF after each address write; a wrong
    // identity turns them into 0xFD and 0x23.
    const std::uint8_t id = kEppIds[idReads_++ % 2];
    return wrongIdentity_ ? static_cast<std::uint8_t>(id ^ kWrongIdentityBits) : id;
  }
  if (streaming_) return streamByte().value_or(0);
  // Repeated reads of register 0 each settle the one before as a plain register read, so they
  // don't use up samples.
  settleZeroRead(false);
  const std::optional<unsigned> target = registerOf(eppAddress_ >> 4, eppAddress_ & 0x0F);
  if (!target) return 0xFF;
  if (*target == 0) return openZeroRead();
  return fpga_.readByte(*target);
}

// ---- ECP ----

// A channel address selects the register; a data byte writes it, or the
// byte count of the next reverse transfer (registers 33 and 32).
void UnitParallelLink::ecpReceived(std::uint8_t byte, bool command) {
  if (command) {
    const unsigned channel = byte & 0x7F;
    // The count channels leave an open zero read pending, so the host can set a byte count between
    // reading register 0 and selecting the stream channel.
    if (channel != kCountLow && channel != kCountHigh) {
      const bool continues = channel == kEcpStreamChannel && zeroOpen_;
      settleZeroRead(continues);
      if (!continues) streaming_ = false;
    }
    channel_ = channel;
    // Selecting a channel arms the reverse transfer with the stored count, and a data byte disarms
    // it, so the count must be written before the channel is selected. Writing 0x02 to channel 33
    // and 0x00 to 32 makes it 512.
    reverseLeft_ = count_;
    return;
  }
  reverseLeft_ = 0;
  if (channel_ == kCountHigh) {
    count_ = static_cast<std::uint16_t>((count_ & 0x00FF) | byte << 8);
  } else if (channel_ == kCountLow) {
    count_ = static_cast<std::uint16_t>((count_ & 0xFF00) | byte);
  } else {
    settleZeroRead(false);
    streaming_ = false;
    fpga_.writeByte(channel_, byte);
  }
}

std::optional<std::uint8_t> UnitParallelLink::ecpSend() {
  if (reverseLeft_ == 0) return std::nullopt;
  std::optional<std::uint8_t> byte;
  if (streaming_ && channel_ == kEcpStreamChannel) {
    byte = streamByte();  // an empty FIFO sends nothing until samples arrive
  } else if (channel_ == 0) {
    settleZeroRead(false);
    byte = openZeroRead();
  } else {
    settleZeroRead(false);
    byte = fpga_.readByte(channel_);
  }
  // Only a byte really sent uses up the count, so a stream that finds the FIFO empty keeps its
  // remainder.
  if (byte) --reverseLeft_;
  return byte;
}

}  // namespace sim
