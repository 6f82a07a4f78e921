// Mode 5: the unit negotiated into ECP by IEEE 1284. Register access runs
// the forward and reverse handshakes by software in the port's byte mode;
// FIFO blocks come in through the port's ECP FIFO.
#include <array>
#include <bit>

#include "drivers/common/link/ecp_events.h"
#include "link_modes.h"
#include "link_port.h"

namespace drivers::common::link {
namespace {

static_assert(std::endian::native == std::endian::little, "FIFO bytes land in the samples low byte first");

constexpr std::uint8_t kEcrModeMask = 0x1F;
constexpr std::uint8_t kEcrByteMode = 0x20;
constexpr std::uint8_t kEcrEcpMode = 0x60;
constexpr std::uint8_t kEcrFifoTestMode = 0xC0;
constexpr std::uint8_t kEcrServiceIntr = 0x10;  // set: the port's service interrupt off
constexpr std::uint8_t kEcrFull = 0x02;
constexpr std::uint8_t kEcrEmpty = 0x01;
constexpr std::uint8_t kEcpExtensibility = 0x10;
constexpr std::uint8_t kChannelAddress = 0x80;
// Unit registers of a reverse transfer: the byte count, high and low.
constexpr std::uint8_t kCountHigh = 0x21;
constexpr std::uint8_t kCountLow = 0x20;
constexpr std::uint8_t kFifoFirst = 0x00;       // the block's first byte
constexpr std::uint8_t kFifoRest = 0x02;        // the rest of it
constexpr std::uint16_t kCommandWord = 0x044B;  // commands go to unit register 36
constexpr std::size_t kFifoBlockBytes = 4096;
constexpr std::uint32_t kIdlePollLimit = 65535;
// A port whose FIFO never reports full or empty still ends the measurement.
constexpr std::uint32_t kFifoMeasureLimit = 1024;

// Returns false when a peripheral step ran out; the sequence goes on. Once
// a step of the sequence ran out the unit is known gone: the peripheral
// steps after it wait on nothing (a whole sequence of full waits on an
// unplugged unit would hold the link for most of a million status reads).
bool ecpDoEvent(LinkContext& link, std::uint8_t number, bool flag = false) {
  const EcpEvent& event = kEcpEvents[number];
  bool answered = true;
  if (event.polls == 0) {
    out(link, portreg::kControl, static_cast<std::uint8_t>((event.value | (flag ? 0x02 : 0)) ^ 0x0B));
  } else if (!link.ecpOnline) {
    answered = false;
  } else if (!waitStatus(link, event.mask, static_cast<std::uint8_t>((event.value ^ 0x80) & event.mask), event.polls)) {
    link.ecpOnline = false;
    if (link.log != nullptr) link.log->print(0, "ecpDoEvent: event #%02u handshake failed", number);
    answered = false;
  }
  statusReads(link, event.extraReads);
  return answered;
}

void ecpEvents(LinkContext& link, std::initializer_list<std::uint8_t> numbers, bool flag = false) {
  for (std::uint8_t number : numbers) ecpDoEvent(link, number, flag);
}

void setEcrMode(const LinkContext& link, std::uint8_t mode) {
  out(link, portreg::kEcr, static_cast<std::uint8_t>((in(link, portreg::kEcr) & kEcrModeMask) | mode));
}
void setEcrBits(const LinkContext& link, std::uint8_t bits, bool set) {
  const std::uint8_t ecr = in(link, portreg::kEcr);
  out(link, portreg::kEcr, static_cast<std::uint8_t>(set ? ecr | bits : ecr & ~bits));
}

void turnForward(LinkContext& link) {
  if (!link.ecpReverse) return;
  ecpEvents(link, {47, 48, 49, 33});
  link.ecpReverse = false;
}

void ecpSend(LinkContext& link, std::uint8_t byte, bool isCommand) {
  turnForward(link);
  ecpDoEvent(link, 34, !isCommand);
  out(link, portreg::kData, isCommand ? static_cast<std::uint8_t>(byte | kChannelAddress) : byte);
  ecpEvents(link, {35, 36, 37, 32}, !isCommand);
  ecpDoEvent(link, 33);
}

std::uint8_t ecpReceive(LinkContext& link) {
  if (!link.ecpReverse) {
    ecpEvents(link, {38, 39, 40});
    link.ecpReverse = true;
  }
  ecpEvents(link, {42, 43, 44});
  const std::uint8_t byte = in(link, portreg::kData);
  ecpEvents(link, {45, 46, 41});
  return byte;
}

// Asks the unit for `count` bytes of register `reg`.
void requestRead(LinkContext& link, std::uint32_t count, std::uint8_t reg) {
  ecpSend(link, kCountHigh, true);
  ecpSend(link, static_cast<std::uint8_t>(count >> 8), false);
  ecpSend(link, kCountLow, true);
  ecpSend(link, static_cast<std::uint8_t>(count & 0xFF), false);
  ecpSend(link, reg, true);
}

std::uint32_t measureFifo(const LinkContext& link) {
  setEcrMode(link, kEcrFifoTestMode);
  for (std::uint32_t i = 0; i < kFifoMeasureLimit && !(in(link, portreg::kEcr) & kEcrFull); ++i) {
    out(link, portreg::kEcpFifo, 0x00);
  }
  std::uint32_t depth = 0;
  while (depth < kFifoMeasureLimit && !(in(link, portreg::kEcr) & kEcrEmpty)) {
    (void)in(link, portreg::kEcpFifo);
    ++depth;
  }
  setEcrMode(link, kEcrEcpMode);
  return depth;
}

bool attachEcp(LinkContext& link) {
  if (!osSpinLockInit(link.spinLock, link.os)) return false;
  {
    PortLock lock(link);
    link.savedControl = in(link, portreg::kControl);
    out(link, portreg::kEcr, static_cast<std::uint8_t>((in(link, portreg::kEcr) & 0x03) | 0x14));
    link.ecpOnline = true;
    ecpDoEvent(link, 0);
    out(link, portreg::kData, kEcpExtensibility);
    ecpEvents(link, {1, 2, 3, 4, 5, 6, 30, 31, 33});
    link.ecpReverse = false;
    setEcrMode(link, kEcrEcpMode);
    link.ecpFifoDepth = measureFifo(link);
  }
  {
    PortLock lock(link);
    setEcrBits(link, kEcrServiceIntr, true);
  }
  return link.ecpOnline;
}

void detachEcp(LinkContext& link) {
  {
    PortLock lock(link);
    setEcrMode(link, kEcrByteMode);
    setEcrBits(link, kEcrServiceIntr, true);
  }
  {
    PortLock lock(link);
    turnForward(link);
    out(link, portreg::kEcr, 0x00);
    ecpEvents(link, {22, 23, 24, 25, 26, 27, 28});
    out(link, portreg::kControl, link.savedControl);
  }
  osNoOp(link.spinLock);
}

bool onlineTestEcp(LinkContext& link, bool) { return link.ecpOnline; }

void writeEcp(LinkContext& link, std::uint16_t word, std::uint8_t value) {
  if (!stillOnline(link)) return;
  PortLock lock(link);
  setEcrMode(link, kEcrByteMode);
  ecpSend(link, registerOfWriteWord(word), true);
  ecpSend(link, value, false);
  setEcrMode(link, kEcrEcpMode);
}

std::uint8_t readEcp(LinkContext& link, std::uint16_t word) {
  if (word != kIdentificationWord && !stillOnline(link)) return 0;
  PortLock lock(link);
  setEcrMode(link, kEcrByteMode);
  requestRead(link, 1, registerOfReadWord(word));
  const std::uint8_t byte = ecpReceive(link);
  setEcrMode(link, kEcrEcpMode);
  return byte;
}

void commandEcp(LinkContext& link, std::uint8_t byte) { writeEcp(link, kCommandWord, byte); }

// Reads what the port's FIFO brings in: a FIFO depth at once when it is
// full, else byte by byte; stops after too many polls in a row find it empty.
void drainReverse(const LinkContext& link, std::span<std::uint8_t> bytes) {
  const std::uint32_t depth = link.ecpFifoDepth;
  std::size_t got = 0;
  for (std::uint32_t idle = 0; got < bytes.size();) {
    const std::uint8_t ecr = in(link, portreg::kEcr);
    if (depth != 0 && bytes.size() - got >= depth && (ecr & kEcrFull)) {
      READ_PORT_BUFFER_UCHAR(portOf(link.portRegister[portreg::kEcpFifo]), bytes.data() + got, depth);
      got += depth;
      idle = 0;
    } else if (ecr & kEcrEmpty) {
      if (++idle > kIdlePollLimit) return;
    } else {
      bytes[got++] = in(link, portreg::kEcpFifo);
      idle = 0;
    }
  }
}

void readFifoEcp(LinkContext& link, std::span<std::uint16_t> samples) {
  const auto bytes = std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(samples.data()), samples.size_bytes());
  if (bytes.empty()) return;
  for (std::size_t done = 0; done < bytes.size();) {
    if (!stillOnline(link)) return;
    const std::size_t n = std::min(kFifoBlockBytes, bytes.size() - done);
    PortLock lock(link);
    if (done == 0) setEcrMode(link, kEcrByteMode);
    requestRead(link, 1, kFifoFirst);
    bytes[done] = ecpReceive(link);
    requestRead(link, static_cast<std::uint32_t>(n - 1), kFifoRest);
    ecpEvents(link, {38, 39, 40});
    link.ecpReverse = true;
    setEcrMode(link, kEcrEcpMode);
    ecpDoEvent(link, 44);
    // A unit that did not answer the request is gone: nothing comes to drain.
    if (link.ecpOnline) drainReverse(link, bytes.subspan(done + 1, n - 1));
    setEcrMode(link, kEcrByteMode);
    turnForward(link);
    done += n;
  }
  PortLock lock(link);
  setEcrMode(link, kEcrEcpMode);
}

// The port's service interrupt follows enable.
void eventEcp(LinkContext& link, bool enable) {
  PortLock lock(link);
  setEcrBits(link, kEcrServiceIntr, !enable);
}

}  // namespace

const LinkOps kEcpLinkOps = {&attachEcp,  &detachEcp,   &writeEcp,      &readEcp,
                             &commandEcp, &readFifoEcp, &onlineTestEcp, &eventEcp};

}  // namespace drivers::common::link
