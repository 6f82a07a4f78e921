// The link between an engine and its portable unit: eight operations per
// protocol mode, installed by vyxProtocol. Mode 0 is none; 1 to 6 drive the
// PC parallel port (4-bit, 8-bit, three EPP variants, ECP); 7 is the network
// link, whose operations a network transport hands over in
// LinkContext::networkOps. Engines never touch the transport themselves.
//
// Modes 1 to 6 check that the unit still answers before every write, read,
// command and FIFO block; a unit that stopped answering logs "Tremolux no
// longer online" and drops the link to mode 0, after which the operation does
// nothing (a read gives 0). Every port sequence holds the link's spin lock,
// and every wait on the unit is a bounded count of status reads.
#pragma once

#include <cstdint>
#include <span>

#include "drivers/common/link/link_context.h"
#include "drivers/common/link/register_command.h"

namespace drivers::common {

// In slot order. Words are register command words (register_command.h);
// FIFO counts are 16-bit samples.
struct LinkOps {
  bool (*attach)(LinkContext& link);  // true when the unit answered
  void (*detach)(LinkContext& link);
  void (*write)(LinkContext& link, std::uint16_t word, std::uint8_t value);
  std::uint8_t (*read)(LinkContext& link, std::uint16_t word);
  void (*command)(LinkContext& link, std::uint8_t byte);
  // Fills every sample of the span from the unit's sample FIFO.
  void (*readFifo)(LinkContext& link, std::span<std::uint16_t> samples);
  // True when the unit answers; with log set, logs what it read.
  bool (*onlineTest)(LinkContext& link, bool log);
  void (*event)(LinkContext& link, bool enable);  // ECP only
};

// Detaches the current mode, installs the operations of `mode` (mode 0 for
// anything but 1 to 7) and attaches; a mode that does not attach falls back
// to mode 0. Returns the online mode: `mode`, or 0 when not online.
std::uint32_t vyxProtocol(LinkContext& link, std::uint32_t mode);

// The configured mode is the network link.
bool isTcpProtocol(const LinkContext& link);

// The operations vyxProtocol installs for a parallel mode or none (mode 7
// comes from LinkContext::networkOps).
const LinkOps& parallelLinkOps(std::uint32_t mode);

// Engines call through these; before any mode was selected they act as mode 0.
inline const LinkOps& linkOps(const LinkContext& link) {
  return link.ops != nullptr ? *link.ops : parallelLinkOps(protocol::kNone);
}
inline void linkWriteRegister(LinkContext& link, std::uint32_t reg, std::uint8_t value) {
  linkOps(link).write(link, registerWriteWord(reg), value);
}
inline std::uint8_t linkReadRegister(LinkContext& link, std::uint32_t reg) {
  return linkOps(link).read(link, registerReadWord(reg));
}
inline void linkCommand(LinkContext& link, std::uint8_t byte) { linkOps(link).command(link, byte); }
inline void linkReadFifo(LinkContext& link, std::span<std::uint16_t> samples) { linkOps(link).readFifo(link, samples); }
inline bool linkOnlineTest(LinkContext& link, bool log) { return linkOps(link).onlineTest(link, log); }
inline void linkEvent(LinkContext& link, bool enable) { linkOps(link).event(link, enable); }

}  // namespace drivers::common
