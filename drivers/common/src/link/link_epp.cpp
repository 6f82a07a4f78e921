// Modes 3, 4 and 6: the unit negotiated into EPP by IEEE 1284, register
// access as EPP address and data cycles. The three modes differ only in how
// they read the sample FIFO.
#include <bit>

#include "drivers/common/host/elapsed_time.h"
#include "link_modes.h"
#include "link_port.h"

namespace drivers::common::link {
namespace {

static_assert(std::endian::native == std::endian::little, "FIFO bytes land in the samples low byte first");

constexpr std::uint8_t kEppExtensibility = 0x40;
constexpr std::uint8_t kIdFirst = 0xFF;
constexpr std::uint8_t kIdSecond = 0x21;
constexpr std::uint8_t kSleep = 0x4E;
// FIFO windows of bank 0: the first byte comes from register 0, the rest
// stream from register 2.
constexpr std::uint8_t kFifoFirstAddress = 0x08;
constexpr std::uint8_t kFifoAddress = 0x02;
constexpr std::size_t kWideMinimum = 6;
constexpr std::size_t kWideTail = 4;  // samples read from EPP data after those from base + 6

bool onlineTestEpp(LinkContext& link, bool log) {
  std::uint8_t first = 0;
  std::uint8_t second = 0;
  {
    PortLock lock(link);
    first = in(link, portreg::kEppAddress);
    second = in(link, portreg::kEppAddress);
  }
  if (log && link.log != nullptr) {
    link.log->print(kLinkBringUp, "onlineTestEPP: ID[0:1]=0x%02x:0x%02x, expected=0x%02x:0x%02x", second, first,
                    kIdSecond, kIdFirst);
  }
  return first == kIdFirst && second == kIdSecond;
}

// IEEE 1284 negotiation; true when the unit took EPP. A refusal is
// terminated back to compatibility mode and counts as a failure.
bool negotiateEpp(const LinkContext& link) {
  out(link, portreg::kControl, 0x00);
  delayExecution(link.os, 50);
  out(link, portreg::kControl, 0x0C);
  out(link, portreg::kData, kEppExtensibility);
  out(link, portreg::kControl, 0x06);
  if (!waitStatus(link, 0x78, 0x38)) return false;
  out(link, portreg::kControl, 0x07);
  delayExecution(link.os, 5);
  out(link, portreg::kControl, 0x04);
  if (!waitStatus(link, 0xE8, 0xE8)) return false;
  if (in(link, portreg::kStatus) & 0x10) {
    out(link, portreg::kControl, 0x04);
    return true;
  }
  out(link, portreg::kControl, 0x0C);
  if (waitStatus(link, 0x40, 0x00)) {
    out(link, portreg::kControl, 0x0E);
    if (waitStatus(link, 0x40, 0x40)) {
      out(link, portreg::kControl, 0x0C);
      delayExecution(link.os, 5);
    }
  }
  return false;
}

bool attachEpp(LinkContext& link) {
  if (!osSpinLockInit(link.spinLock, link.os)) return false;
  {
    PortLock lock(link);
    beginAttach(link);
    if (!negotiateEpp(link)) {
      if (link.log != nullptr) link.log->print(kLinkBringUp, "attachEPP: EPP handshaking failed 1");
      out(link, portreg::kControl, link.savedControl);
      return false;
    }
  }
  return onlineTestEpp(link, true);
}

void detachEpp(LinkContext& link) {
  {
    PortLock lock(link);
    out(link, portreg::kEppAddress, kSleep);
    delayExecution(link.os, 1);
    out(link, portreg::kControl, 0x00);
    delayExecution(link.os, 50);
    out(link, portreg::kControl, link.savedControl);
  }
  osNoOp(link.spinLock);
}

// Both give the address byte bank << 4 | g.
void writeEpp(LinkContext& link, std::uint16_t word, std::uint8_t value) {
  if (!stillOnline(link)) return;
  PortLock lock(link);
  statusReads(link, kEppWriteDelayReads);
  out(link, portreg::kEppAddress, static_cast<std::uint8_t>((word & 0xF0) | (word >> 8)));
  out(link, portreg::kEppData, value);
}

std::uint8_t readEpp(LinkContext& link, std::uint16_t word) {
  if (word != kIdentificationWord && !stillOnline(link)) return 0;
  PortLock lock(link);
  out(link, portreg::kEppAddress, static_cast<std::uint8_t>((word & 0xF0) | ((word >> 12) & 0x0F)));
  return in(link, portreg::kEppData);
}

void commandEpp(LinkContext& link, std::uint8_t byte) {
  if (!stillOnline(link)) return;
  PortLock lock(link);
  statusReads(link, kEppWriteDelayReads);
  out(link, portreg::kEppAddress, byte);
}

// One block for the whole count: the first sample byte by byte, then the
// rest as the mode reads it.
template <void (*ReadRest)(const LinkContext&, std::span<std::uint16_t>)>
void readFifoEpp(LinkContext& link, std::span<std::uint16_t> samples) {
  if (samples.empty() || !stillOnline(link)) return;
  PortLock lock(link);
  out(link, portreg::kEppAddress, kFifoFirstAddress);
  const std::uint8_t low = in(link, portreg::kEppData);
  out(link, portreg::kEppAddress, kFifoAddress);
  const std::uint8_t high = in(link, portreg::kEppData);
  samples[0] = static_cast<std::uint16_t>(high << 8 | low);
  ReadRest(link, samples.subspan(1));
}

void restAsBytes(const LinkContext& link, std::span<std::uint16_t> rest) {
  if (rest.empty()) return;
  const auto bytes = std::as_writable_bytes(rest);
  READ_PORT_BUFFER_UCHAR(portOf(link.portRegister[portreg::kEppData]), reinterpret_cast<PUCHAR>(bytes.data()),
                         static_cast<ULONG>(bytes.size()));
}

void restAsWords(const LinkContext& link, std::span<std::uint16_t> rest) {
  inWords(link.portRegister[portreg::kEppData], rest.data(), rest.size());
}

// Base + 6 decodes as EPP data too; the last four words come from base + 4.
void restWide(const LinkContext& link, std::span<std::uint16_t> rest) {
  if (rest.size() + 1 < kWideMinimum) {
    restAsWords(link, rest);
    return;
  }
  const std::size_t fromHigh = rest.size() - kWideTail;
  inWords(link.portRegister[portreg::kEppData] + 2, rest.data(), fromHigh);
  inWords(link.portRegister[portreg::kEppData], rest.data() + fromHigh, kWideTail);
}

}  // namespace

const LinkOps kEppLinkOps = {&attachEpp,     &detachEpp, &writeEpp, &readEpp, &commandEpp, &readFifoEpp<&restAsWords>,
                             &onlineTestEpp, &noEvent};
const LinkOps kEppFastLinkOps = {&attachEpp,     &detachEpp, &writeEpp, &readEpp, &commandEpp, &readFifoEpp<&restWide>,
                                 &onlineTestEpp, &noEvent};
const LinkOps kEpp8LinkOps = {&attachEpp,     &detachEpp, &writeEpp, &readEpp, &commandEpp, &readFifoEpp<&restAsBytes>,
                              &onlineTestEpp, &noEvent};

}  // namespace drivers::common::link
