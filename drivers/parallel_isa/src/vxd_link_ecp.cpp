// The VxDs' ECP link (protocol 5): IEEE 1284 ECP driven step by step from
// the event table, registers addressed by address cycles taken back from
// the register command words, FIFO blocks read through the port's ECP FIFO
// in chunks of at most 512 bytes. A step that times out marks the unit gone;
// the next access then drops the link to protocol 0.
#include <algorithm>
#include <initializer_list>

#include "drivers/common/link/ecp_events.h"
#include "drivers/common/link/register_command.h"
#include "link_ports.h"

namespace drivers::parallel_isa::link {
namespace {

using common::kEcpEvents;

constexpr std::uint8_t kEcrFull = 0x02;
constexpr std::uint8_t kEcrEmpty = 0x01;
constexpr std::uint8_t kEcrModeMask = 0xE0;
constexpr std::uint8_t kEcrByteMode = 0x20;
constexpr std::uint8_t kEcrEcpMode = 0x60;
constexpr std::uint8_t kEcrTestMode = 0xC0;
constexpr std::uint8_t kEcrServiceBit = 0x10;
constexpr std::uint8_t kModeRequest = 0x10;  // the ECP mode request on the data lines
constexpr std::uint8_t kAddressCycle = 0x80;
constexpr std::uint32_t kFifoMeasureLimit = 1001;
constexpr std::uint32_t kChunkBytes = 512;
constexpr std::uint32_t kIdlePollLimit = 65535;
// Unit registers of a read: the count, high and low, then the register.
constexpr std::uint8_t kCountHigh = 33;
constexpr std::uint8_t kCountLow = 32;
constexpr std::uint8_t kFifoRegister = 20;
constexpr std::uint8_t kCommandRegister = 36;

// Replaces the ECR bits of `mask` by those of `value`.
void setEcr(const UnitLink& link, std::uint8_t value, std::uint8_t mask) {
  const std::uint8_t old = in(link, kEcr);
  out(link, kEcr, static_cast<std::uint8_t>((value & mask) | (old & ~mask)));
}

void step(UnitLink& link, std::uint8_t number, bool flag = false) {
  const common::EcpEvent& event = kEcpEvents[number];
  if (event.polls == 0) {
    out(link, kControl, static_cast<std::uint8_t>((event.value | (flag ? 0x02 : 0)) ^ 0x0B));
  } else {
    const std::uint8_t wanted = static_cast<std::uint8_t>((event.value ^ 0x80) & event.mask);
    std::uint32_t polls = 0;
    while (polls < event.polls && (in(link, kStatus) & event.mask) != wanted) ++polls;
    if (polls == event.polls) link.ecpAttached = false;
  }
  delayReads(link, event.extraReads);
}

void steps(UnitLink& link, std::initializer_list<std::uint8_t> numbers) {
  for (std::uint8_t number : numbers) step(link, number);
}

void turnForward(UnitLink& link) {
  if (!link.ecpReverse) return;
  steps(link, {47, 48, 49, 33});
  link.ecpReverse = false;
}

void turnReverse(UnitLink& link) {
  if (link.ecpReverse) return;
  steps(link, {38, 39, 40});
  link.ecpReverse = true;
}

// An address cycle (the byte with bit 7 set) or a data cycle.
void send(UnitLink& link, std::uint8_t byte, bool data) {
  turnForward(link);
  step(link, 34, data);
  out(link, kData, data ? byte : static_cast<std::uint8_t>(byte | kAddressCycle));
  step(link, 35, data);
  step(link, 36);
  step(link, 37, data);
  steps(link, {32, 33});
}

std::uint8_t receive(UnitLink& link) {
  turnReverse(link);
  steps(link, {42, 43, 44});
  const std::uint8_t byte = in(link, kData);
  steps(link, {45, 46, 41});
  return byte;
}

// A unit that stopped answering drops the link to protocol 0; false then.
bool stillAttached(UnitLink& link) {
  if (link.ecpAttached) return true;
  vyxProtocol(link, 0);
  return false;
}

std::uint8_t registerOfWrite(std::uint16_t word) {
  return static_cast<std::uint8_t>((((word >> 4) << 3) & 0x7F) | ((word >> 8) & 7));
}
std::uint8_t registerOfRead(std::uint16_t word) {
  return static_cast<std::uint8_t>((((word >> 4) << 3) & 0x7F) | ((word >> 12) & 7));
}

std::uint32_t measureFifo(const UnitLink& link) {
  setEcr(link, kEcrTestMode, kEcrModeMask);
  for (std::uint32_t i = 0; i < kFifoMeasureLimit && (in(link, kEcr) & kEcrFull) == 0; ++i) out(link, kEcpFifo, 0);
  std::uint32_t depth = 0;
  while (depth < kFifoMeasureLimit && (in(link, kEcr) & kEcrEmpty) == 0) {
    (void)in(link, kEcpFifo);
    ++depth;
  }
  setEcr(link, kEcrByteMode, kEcrModeMask);
  return depth;
}

std::uint32_t attachVxdEcp(UnitLink& link) {
  link.savedControl = in(link, kControl);
  link.ecpAttached = true;
  setEcr(link, 0x14, 0xFC);
  step(link, 0);
  out(link, kData, kModeRequest);
  steps(link, {1, 2, 3, 4, 5, 6, 30, 31, 33});
  link.ecpReverse = false;
  setEcr(link, kEcrByteMode, kEcrModeMask);
  link.ecpFifoDepth = measureFifo(link);
  setEcr(link, kEcrServiceBit, kEcrServiceBit);
  return link.ecpAttached ? 1 : 0;
}

void detachVxdEcp(UnitLink& link) {
  setEcr(link, kEcrServiceBit, kEcrServiceBit);
  turnForward(link);
  out(link, kEcr, 0);
  steps(link, {22, 23, 24, 25, 26, 27, 28});
  out(link, kControl, link.savedControl);
}

void writeVxdEcp(UnitLink& link, std::uint16_t word, std::uint8_t value) {
  if (!stillAttached(link)) return;
  send(link, registerOfWrite(word), false);
  send(link, value, true);
}

std::uint8_t readVxdEcp(UnitLink& link, std::uint16_t word) {
  if (!stillAttached(link)) return 0;
  send(link, kCountHigh, false);
  send(link, 0, true);
  send(link, kCountLow, false);
  send(link, 1, true);
  send(link, registerOfRead(word), false);
  return receive(link);
}

void commandVxdEcp(UnitLink& link, std::uint8_t byte) {
  writeVxdEcp(link, common::registerWriteWord(kCommandRegister), byte);
}

bool onlineVxdEcp(UnitLink& link) { return link.ecpAttached; }

// One chunk: a FIFO depth at once while that much is due and the FIFO is
// full, single bytes for the rest; too many idle polls in a row abandon it.
void readChunk(UnitLink& link, std::uint8_t* bytes, std::uint32_t count) {
  send(link, kCountHigh, false);
  send(link, static_cast<std::uint8_t>(count >> 9), true);
  send(link, kCountLow, false);
  send(link, static_cast<std::uint8_t>((count >> 1) & 0xFF), true);
  send(link, kFifoRegister, false);
  turnReverse(link);
  setEcr(link, kEcrEcpMode, kEcrModeMask);
  step(link, 44);
  const std::uint32_t depth = link.ecpFifoDepth;
  std::uint32_t got = 0;
  for (std::uint32_t idle = 0; got < count;) {
    const std::uint8_t ecr = in(link, kEcr);
    const std::uint32_t due = count - got;
    if (depth != 0 && due >= depth && (ecr & kEcrFull) != 0) {
      READ_PORT_BUFFER_UCHAR(reinterpret_cast<PUCHAR>(static_cast<std::uintptr_t>(link.base + kEcpFifo)), bytes + got,
                             depth);
      got += depth;
      idle = 0;
    } else if ((depth == 0 || due < depth) && (ecr & kEcrEmpty) == 0) {
      bytes[got++] = in(link, kEcpFifo);
      idle = 0;
    } else if (++idle > kIdlePollLimit) {
      break;
    }
  }
  setEcr(link, kEcrByteMode, kEcrModeMask);
  turnForward(link);
}

void readFifoVxdEcp(UnitLink& link, std::span<std::uint16_t> samples) {
  auto* bytes = reinterpret_cast<std::uint8_t*>(samples.data());
  const std::uint32_t total = static_cast<std::uint32_t>(samples.size_bytes());
  for (std::uint32_t done = 0; done < total;) {
    if (!stillAttached(link)) return;
    const std::uint32_t chunk = std::min(kChunkBytes, total - done);
    readChunk(link, bytes + done, chunk);
    done += chunk;
  }
}

}  // namespace

const UnitLinkOps kVxdEcpOps = {attachVxdEcp, detachVxdEcp,   writeVxdEcp, readVxdEcp,
                                commandVxdEcp, readFifoVxdEcp, onlineVxdEcp};

}  // namespace drivers::parallel_isa::link
