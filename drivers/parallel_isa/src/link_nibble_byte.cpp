// Protocols 1 (4-bit reads over the status lines) and 2 (8-bit reads over
// status and control). Every operation starts with control 4 and ends with
// the closing sequence (the trailer).
#include "link_ports.h"

namespace drivers::parallel_isa::link {
namespace {

// Callers must have taken their last status or control value before this, because it overwrites
// both the data and the control lines.
void trailer(const UnitLink& link) {
  out(link, kData, 0xBD);
  out(link, kControl, 0x14);
  out(link, kData, 0xEC);
}

std::uint8_t lowByte(std::uint16_t word) { return static_cast<std::uint8_t>(word); }
std::uint8_t highByte(std::uint16_t word) { return static_cast<std::uint8_t>(word >> 8); }
std::uint8_t highNibble(std::uint8_t value) { return static_cast<std::uint8_t>(value & 0xF0); }
// The second of two status reads: the lines have settled.
std::uint8_t settledStatus(const UnitLink& link) {
  (void)in(link, kStatus);
  return in(link, kStatus);
}

// Each half arrives in the upper four status bits. The high byte of the word selects the upper
// half and that byte plus one the lower: for 0xBC00 the selects are 0xBC and 0xBD, and statuses
// 0x38 and 0x07 combine to 0x30.
std::uint8_t read4(UnitLink& link, std::uint16_t word) {
  out(link, kControl, 4);
  out(link, kData, lowByte(word));
  out(link, kData, highByte(word));
  const std::uint8_t high = highNibble(settledStatus(link));
  out(link, kData, static_cast<std::uint8_t>(highByte(word) + 1));
  const std::uint8_t low = highNibble(settledStatus(link));
  trailer(link);
  return static_cast<std::uint8_t>(high | (low >> 4));
}

// One select gives the whole byte: the low half from control, the high half from status. Control
// 0x04 and status 0x38 make 0x34. The first status read is thrown away to let the lines settle.
std::uint8_t read8(UnitLink& link, std::uint16_t word) {
  out(link, kControl, 4);
  out(link, kData, lowByte(word));
  out(link, kData, highByte(word));
  (void)in(link, kStatus);
  const std::uint8_t low = in(link, kControl) & 0x0F;
  const std::uint8_t high = highNibble(in(link, kStatus));
  trailer(link);
  return static_cast<std::uint8_t>(high | low);
}

// The expected answer depends on the mode, 0x30 for 4-bit and 0x34 for 8-bit reads, so the two
// tests are not interchangeable.
bool onlineTest4(UnitLink& link) { return read4(link, 0xBC00) == 0x30; }
bool onlineTest8(UnitLink& link) { return read8(link, 0xBC00) == 0x34; }

// The mode byte is the only difference on the wire between the two protocols' attach sequences,
// and the matching online test then decides the result. A failed attach skips the closing writes
// and leaves the letting go to vyxProtocol, which calls detach48.
std::uint32_t attach(UnitLink& link, std::uint8_t modeByte, bool (*onlineTest)(UnitLink&)) {
  out(link, kControl, 4);
  for (std::uint8_t byte : {std::uint8_t{0}, std::uint8_t{0x1E}, std::uint8_t{0}, std::uint8_t{0x2E},
                            std::uint8_t{0}, modeByte, std::uint8_t{0xBD}}) {
    out(link, kData, byte);
  }
  out(link, kControl, 0x14);
  const bool online = onlineTest(link);
  if (online) {
    out(link, kData, 0);
    out(link, kData, 0);
    out(link, kData, 0xEC);
    out(link, kControl, 0x14);
  }
  return online ? 1 : 0;
}
std::uint32_t attach4(UnitLink& link) { return attach(link, 0xAE, onlineTest4); }
std::uint32_t attach8(UnitLink& link) { return attach(link, 0xBE, onlineTest8); }

void detach48(UnitLink& link) {
  out(link, kControl, 4);
  out(link, kData, 0);
  out(link, kData, 0xBD);
  out(link, kControl, 0x14);
  out(link, kControl, 4);
  out(link, kData, 0x4E);
}

// The command byte goes out alone, with no register word and no value.
void command48(UnitLink& link, std::uint8_t byte) {
  out(link, kControl, 4);
  out(link, kData, byte);
  out(link, kData, 0xBD);
  out(link, kControl, 0x14);
}

// Unlike the other operations, control starts with the low half of the value instead of 4.
void write48(UnitLink& link, std::uint16_t word, std::uint8_t value) {
  out(link, kControl, value & 0x0F);
  out(link, kData, lowByte(word));
  // The high half of the value shares a byte with the register group. Writing 0xA5 to word 0x0340
  // sends control 5, then data 0x40 and 0xA3, so the word's high byte must stay below 0x10.
  out(link, kData, static_cast<std::uint8_t>(highNibble(value) | highByte(word)));
  (void)in(link, kData);
  trailer(link);
}

// FIFO reads select the data register with 0x0B, then fetch each sample's
// four nibbles (4-bit) or two bytes over status and control (8-bit).
void readFifo4(UnitLink& link, std::span<std::uint16_t> samples) {
  out(link, kControl, 4);
  out(link, kData, 0x0B);
  for (std::uint16_t& sample : samples) {
    std::uint8_t nibble[4];
    // The order matters: the two halves of the high byte, then the two halves of the low byte.
    const std::uint8_t select[4] = {0x1C, 0x1D, 0x8C, 0x8D};
    for (int i = 0; i < 4; ++i) {
      out(link, kData, select[i]);
      nibble[i] = highNibble(settledStatus(link));
    }
    // Nibbles 0x10, 0x20, 0x30 and 0x40 join to 0x1234.
    sample = static_cast<std::uint16_t>((nibble[0] | nibble[1] >> 4) << 8 | (nibble[2] | nibble[3] >> 4));
  }
  // One register select and one trailer enclose the whole block, so no other register access may
  // come between the samples.
  trailer(link);
}

void readFifo8(UnitLink& link, std::span<std::uint16_t> samples) {
  out(link, kControl, 4);
  out(link, kData, 0x0B);
  auto fetchByte = [&link](std::uint8_t select) {
    out(link, kData, select);
    (void)in(link, kStatus);
    const std::uint8_t low = in(link, kControl) & 0x0F;
    return static_cast<std::uint8_t>(low | highNibble(in(link, kStatus)));
  };
  for (std::uint16_t& sample : samples) {
    // The high byte comes first here, the reverse of the EPP and ECP byte reads.
    const std::uint8_t high = fetchByte(0x1C);
    const std::uint8_t low = fetchByte(0x8D);
    sample = static_cast<std::uint16_t>(high << 8 | low);
  }
  trailer(link);
}

}  // namespace

// Detach, write and command are shared by both tables; only attach, the reads and the online test
// differ.
const UnitLinkOps kNibbleOps = {attach4, detach48, write48, read4, command48, readFifo4, onlineTest4};
const UnitLinkOps kByteOps = {attach8, detach48, write48, read8, command48, readFifo8, onlineTest8};

}  // namespace drivers::parallel_isa::link
