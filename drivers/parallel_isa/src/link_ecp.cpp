// Protocol 5: ECP, registers addressed by their index in an address phase.
#include <algorithm>

#include "link_ports.h"

namespace drivers::parallel_isa::link {
namespace {

// The unit answers register 23 for writes to 30 and reads of 31.
constexpr std::uint16_t kAliasedRegister = 23;
// The FIFO count registers and the FIFO's own register.
constexpr std::uint16_t kCountHigh = 33;
constexpr std::uint16_t kCountLow = 32;
constexpr std::uint16_t kFifoRegister = 20;
// Reading 0x30 from this register is the proof that the unit is online.
constexpr std::uint16_t kIdentificationRegister = 22;
// One FIFO run moves at most this many samples.
constexpr std::size_t kRunSamples = 256;
constexpr std::size_t kChunkSamples = 8;
constexpr int kFifoFullPolls = 10;

// The write is followed by a read of the same register, whose value the callers here ignore.
std::uint8_t setEcr(const UnitLink& link, std::uint8_t value) {
  out(link, kEcr, value);
  return in(link, kEcr);
}

// A handshake that ran out costs one status read more.
void handshakeOrRead(const UnitLink& link, std::uint8_t mask, std::uint8_t value) {
  if (waitHandshake(link, mask, value) != 0) (void)in(link, kStatus);
}

// The top bit marks the byte as an address: register 22 goes out as 0x96. The unit then has to
// pull status bit 7 low and raise it again. Neither wait is checked, so a silent unit costs time
// but reports nothing.
void addressPhase(const UnitLink& link, std::uint16_t reg) {
  out(link, kControl, 4);
  out(link, kData, static_cast<std::uint8_t>(reg | 0x80));
  out(link, kControl, 6);
  out(link, kControl, 7);
  waitHandshake(link, 0x80, 0);
  out(link, kControl, 6);
  waitHandshake(link, 0x80, 0x80);
}

// Address phase first, then the data byte under its own handshake. With no answer, all four waits
// run out, about 140000 status reads, and the write still returns normally.
void writeECP(UnitLink& link, std::uint16_t reg, std::uint8_t value) {
  addressPhase(link, reg == 30 ? kAliasedRegister : reg);
  out(link, kData, value);
  out(link, kControl, 4);
  out(link, kControl, 5);
  waitHandshake(link, 0x80, 0);
  out(link, kControl, 4);
  waitHandshake(link, 0x80, 0x80);
}

// Control bit 5 turns the data lines around for input. The value is taken before the closing
// handshakes, because control 4 hands the lines back to the host for the next address phase.
std::uint8_t readECP(UnitLink& link, std::uint16_t reg) {
  addressPhase(link, reg == 31 ? kAliasedRegister : reg);
  out(link, kControl, 0xE6);
  statusDelay(link, 1);
  out(link, kControl, 0xE2);
  const std::uint8_t value = in(link, kData);
  waitHandshake(link, 0x60, 0);
  out(link, kControl, 0xE0);
  waitHandshake(link, 0x40, 0x40);
  out(link, kControl, 0xE2);
  statusDelay(link, 1);
  out(link, kControl, 4);
  waitHandshake(link, 0x20, 0x20);
  return value;
}

void commandECP(UnitLink& link, std::uint8_t byte) { writeECP(link, 0, byte); }

bool onlineTestECP(UnitLink& link) { return readECP(link, kIdentificationRegister) == 0x30; }

// A handshake that runs out does not end the negotiation. Only the identification read at the end
// decides between 1 and 0.
std::uint32_t attachECP(UnitLink& link) {
  setEcr(link, 0x20);
  statusDelay(link, 10);
  out(link, kControl, 0x0C);
  out(link, kData, 0x10);
  statusDelay(link, 10);
  out(link, kControl, 6);
  handshakeOrRead(link, 0x78, 0x38);
  statusDelay(link, 1);
  out(link, kControl, 7);
  statusDelay(link, 1);
  out(link, kControl, 4);
  statusDelay(link, 1);
  handshakeOrRead(link, 0x70, 0x50);
  statusDelay(link, 1);
  statusDelay(link, 10);
  out(link, kControl, 6);
  handshakeOrRead(link, 0x70, 0x70);
  statusDelay(link, 1);
  return onlineTestECP(link) ? 1 : 0;
}

// The waits are not checked, so detaching runs to its end even when the unit is silent.
void detachECP(UnitLink& link) {
  out(link, kEcr, 0);
  statusDelay(link, 10);
  out(link, kControl, 0xE8);
  statusDelay(link, 10);
  out(link, kControl, 0x62);
  waitHandshake(link, 0xD8, 0x88);
  std::uint8_t status = statusDelay(link, 1);
  out(link, kControl, static_cast<std::uint8_t>(status & ~2));
  waitHandshake(link, 0x40, 0x40);
  status = statusDelay(link, 10);
  out(link, kControl, static_cast<std::uint8_t>(status | 2));
}

// One run of at most 256 samples through the ECP FIFO, eight samples per
// FIFO fill.
void readRun(UnitLink& link, std::span<std::uint16_t> samples) {
  const std::size_t n = samples.size();
  out(link, kControl, 4);
  // The count goes out as two bytes, high one first: 256 samples give 1 and 0, 100 samples give 0
  // and 100.
  writeECP(link, kCountHigh, n >= kRunSamples ? 1 : static_cast<std::uint8_t>(n >> 8));
  writeECP(link, kCountLow, n >= kRunSamples ? 0 : static_cast<std::uint8_t>(n));
  addressPhase(link, kFifoRegister);
  // The mode changes only after the address phase, which is driven by hand through the control
  // lines. The end of the run puts back 0x20, the mode attachECP set and the register accesses
  // work in.
  setEcr(link, 0x60);
  out(link, kControl, 0xE6);
  statusDelay(link, 1);
  out(link, kControl, 0xE2);
  waitHandshake(link, 0x60, 0);
  out(link, kControl, 0xE0);
  (void)in(link, kEcr);
  for (std::size_t done = 0; done < n; done += kChunkSamples) {
    // Polling for a full FIFO stops after ten reads and the data is fetched anyway, so a last
    // chunk too short to fill it is not waited for endlessly.
    for (int poll = 0; poll < kFifoFullPolls && (in(link, kEcr) & 2) == 0; ++poll) {
    }
    // A run of 20 samples is fetched as 8, 8 and 4.
    const std::size_t chunk = std::min(kChunkSamples, n - done);
    for (std::size_t i = 0; i < chunk; ++i) {
      const std::uint8_t low = in(link, kEcpFifo);
      const std::uint8_t high = in(link, kEcpFifo);
      samples[done + i] = static_cast<std::uint16_t>(high << 8 | low);
    }
  }
  out(link, kControl, 4);
  waitHandshake(link, 0x20, 0x20);
  setEcr(link, 0x20);
}

// A run names at most 256 samples; a longer read takes several runs so
// every sample asked for is filled.
void readFifoECP(UnitLink& link, std::span<std::uint16_t> samples) {
  // 600 samples become runs of 256, 256 and 88, and an empty span touches no port.
  while (!samples.empty()) {
    const std::size_t run = std::min(kRunSamples, samples.size());
    readRun(link, samples.first(run));
    samples = samples.subspan(run);
  }
}

}  // namespace

// linkReadWord and linkWriteWord compare against this table's address to pass register numbers
// through unchanged, so a copy of the table would get the wrong addressing.
const UnitLinkOps kEcpOps = {attachECP, detachECP, writeECP, readECP, commandECP, readFifoECP, onlineTestECP};

}  // namespace drivers::parallel_isa::link
