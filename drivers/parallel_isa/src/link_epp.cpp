// Protocols 3, 4 and 6: EPP. Registers are addressed by an address-strobe
// byte (bank in the high nibble, register group in the low one); the three
// protocols differ only in how they read the FIFO.
#include "link_ports.h"

namespace drivers::parallel_isa::link {
namespace {

void eppAddress(const UnitLink& link, std::uint8_t address) { out(link, kEppAddress, address); }

// The register group is taken from the top four bits of the word: 0xBC00 gives address byte 0x0B,
// and the 0xC is not used here.
std::uint8_t readEPP(UnitLink& link, std::uint16_t word) {
  eppAddress(link, static_cast<std::uint8_t>((word & 0xF0) | ((word >> 12) & 0x0F)));
  return in(link, kEppData);
}

// Write words keep the group in bits 8 to 11, unlike read words: 0x0340 gives address byte 0x43. A
// larger high byte would spill into the bank nibble.
void writeEPP(UnitLink& link, std::uint16_t word, std::uint8_t value) {
  eppAddress(link, static_cast<std::uint8_t>((word & 0xF0) | (word >> 8)));
  out(link, kEppData, value);
}

// A command is an address cycle with no data cycle after it.
void commandEPP(UnitLink& link, std::uint8_t byte) { eppAddress(link, byte); }

bool onlineTestEPP(UnitLink& link) { return readEPP(link, 0xBC00) == 0x30; }

// The unit turned the negotiation down: let the port go back to idle.
std::uint32_t refuseNegotiation(UnitLink& link) {
  // The result is 0 on every path. The waits only decide how much of the return to idle is carried
  // out.
  out(link, kControl, 0x0C);
  if (waitHandshake(link, 0x40, 0) != 0) return 0;
  out(link, kControl, 0x0E);
  if (waitHandshake(link, 0x40, 0x40) == 0) {
    out(link, kControl, 0x0C);
    delayReads(link, 5);
  }
  return 0;
}

std::uint32_t attachEPP(UnitLink& link) {
  out(link, kControl, 0x0C);
  out(link, kData, 0x40);
  out(link, kControl, 6);
  // A timeout here skips the rest of the negotiation but not the attach: the address reads below
  // still get to decide.
  if (waitHandshake(link, 0x78, 0x38) == 0) {
    out(link, kControl, 7);
    delayReads(link, 5);
    out(link, kControl, 4);
    // Refusal means that the unit answered the handshake and then showed status bit 4 low. If the
    // wait itself ran out, the attach goes on.
    if (waitHandshake(link, 0xE8, 0xE8) == 0 && (in(link, kStatus) & 0x10) == 0) return refuseNegotiation(link);
  }
  const std::uint8_t first = in(link, kEppAddress);
  const std::uint8_t second = in(link, kEppAddress);
  // Both bytes must match, in this order, before anything is written to the unit. Otherwise the
  // control lines are dropped and the attach fails.
  if (first != 0xFF || second != 0x20) {
    out(link, kControl, 0);
    delayReads(link, 50);
    return 0;
  }
  eppAddress(link, 0x7E);
  out(link, kControl, 0x14);
  eppAddress(link, 0xAE);
  return onlineTestEPP(link) ? 1 : 0;
}

void detachEPP(UnitLink& link) {
  eppAddress(link, 0x6E);
  eppAddress(link, 0x4E);
  delayReads(link, 1);
}

// Has to come before the data port is read for samples, since each register access leaves a
// different address selected.
void selectFifo(const UnitLink& link) {
  eppAddress(link, 0x8E);
  eppAddress(link, 0x8C);
}

void readWords(const UnitLink& link, std::uint32_t offset, std::span<std::uint16_t> samples) {
  // An empty span may have no storage behind it, so the port routine is not called.
  if (samples.empty()) return;
  READ_PORT_BUFFER_USHORT(reinterpret_cast<PUSHORT>(static_cast<std::uintptr_t>(link.base + offset)), samples.data(),
                          static_cast<ULONG>(samples.size()));
}

// Each sample is one 16-bit port read, so no bytes have to be joined here.
void readFifoEPP16(UnitLink& link, std::span<std::uint16_t> samples) {
  selectFifo(link);
  readWords(link, kEppData, samples);
}

// All but the last four samples come through the second data port.
void readFifoFastEPP(UnitLink& link, std::span<std::uint16_t> samples) {
  constexpr std::size_t kTail = 4;
  selectFifo(link);
  // Ten samples are split into six from the second port and four from the normal one. With four or
  // fewer, the second port is not used.
  if (samples.size() > kTail) {
    readWords(link, kEppWide, samples.first(samples.size() - kTail));
    readWords(link, kEppData, samples.last(kTail));
  } else {
    readWords(link, kEppData, samples);
  }
}

// For ports read a byte at a time: two reads per sample, low byte first, so 0x34 and 0x12 become
// 0x1234.
void readFifoEPP8(UnitLink& link, std::span<std::uint16_t> samples) {
  selectFifo(link);
  for (std::uint16_t& sample : samples) {
    const std::uint8_t low = in(link, kEppData);
    const std::uint8_t high = in(link, kEppData);
    sample = static_cast<std::uint16_t>(high << 8 | low);
  }
}

}  // namespace

// The three tables share everything but the FIFO read, so a change to attach, detach or register
// access reaches all three protocols.
const UnitLinkOps kEppOps = {attachEPP, detachEPP, writeEPP, readEPP, commandEPP, readFifoEPP16, onlineTestEPP};
const UnitLinkOps kEppFastOps = {attachEPP,  detachEPP,       writeEPP,     readEPP,
                                 commandEPP, readFifoFastEPP, onlineTestEPP};
const UnitLinkOps kEpp8Ops = {attachEPP, detachEPP, writeEPP, readEPP, commandEPP, readFifoEPP8, onlineTestEPP};

}  // namespace drivers::parallel_isa::link
