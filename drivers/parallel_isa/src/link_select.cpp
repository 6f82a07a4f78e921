// vyxProtocol and the protocol table.
#include "drivers/common/link/register_command.h"
#include "drivers/parallel_isa/unit_link.h"
#include "link_ports.h"

namespace drivers::parallel_isa {
namespace {

// These operations stand in when no protocol is attached, so callers can go through the table
// without testing for one.
std::uint32_t attachNone(UnitLink&) { return 0; }
void detachNone(UnitLink&) {}
void writeNone(UnitLink&, std::uint16_t, std::uint8_t) {}
std::uint8_t readNone(UnitLink&, std::uint16_t) { return 0; }
void commandNone(UnitLink&, std::uint8_t) {}
void readFifoNone(UnitLink&, std::span<std::uint16_t> samples) {
  // Zeros are stored so that the caller's buffer is defined even with no unit attached.
  for (std::uint16_t& sample : samples) sample = 0;
}
bool onlineNone(UnitLink&) { return false; }

constexpr UnitLinkOps kNoneOps = {attachNone, detachNone, writeNone, readNone, commandNone, readFifoNone, onlineNone};

struct ProtocolRow {
  std::uint32_t protocol;
  const UnitLinkOps* ops;
};
const ProtocolRow kProtocols[] = {
    {unit_protocol::kNibble, &link::kNibbleOps}, {unit_protocol::kByte, &link::kByteOps},
    {unit_protocol::kEpp, &link::kEppOps},       {unit_protocol::kEppFast, &link::kEppFastOps},
    {unit_protocol::kEcp, &link::kEcpOps},       {unit_protocol::kEpp8, &link::kEpp8Ops},
};

}  // namespace

// A protocol number that is not in the table, such as 0, gets the none operations.
const UnitLinkOps& unitLinkOps(std::uint32_t protocol) {
  for (const ProtocolRow& row : kProtocols) {
    if (row.protocol == protocol) return *row.ops;
  }
  return kNoneOps;
}

// Has its own ECP operations, and numbers above kEcp get none even where the normal table has a
// row for them.
const UnitLinkOps& vxdUnitLinkOps(std::uint32_t protocol) {
  if (protocol == unit_protocol::kEcp) return link::kVxdEcpOps;
  return protocol < unit_protocol::kEcp ? unitLinkOps(protocol) : kNoneOps;
}

// The old protocol is detached before the new one is attached, since both drive the same port.
// Calling it with protocol 0 is therefore how a link is released. The caller holds the register
// lock.
std::uint32_t vyxProtocol(UnitLink& link, std::uint32_t protocol, UnitLinkTable table) {
  if (link.ops != nullptr) link.ops->detach(link);
  link.ops = &table(protocol);
  link.protocol = protocol;
  link.state = link.ops->attach(link);
  // A unit that did not answer is let go like an attached one, and the
  // none operations stay.
  if (link.ops != &kNoneOps && link.state == 0) return vyxProtocol(link, 0);
  return link.state;
}

// ECP takes the plain register number, the rest an encoded word. The test is on the table's
// address, so kVxdEcpOps gets encoded words.
std::uint16_t linkReadWord(const UnitLink& installed, std::uint32_t reg) {
  return installed.ops == &link::kEcpOps ? static_cast<std::uint16_t>(reg) : common::registerReadWord(reg);
}
std::uint16_t linkWriteWord(const UnitLink& installed, std::uint32_t reg) {
  return installed.ops == &link::kEcpOps ? static_cast<std::uint16_t>(reg) : common::registerWriteWord(reg);
}

}  // namespace drivers::parallel_isa
