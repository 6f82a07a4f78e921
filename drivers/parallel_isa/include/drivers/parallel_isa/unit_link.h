// The parallel-port link of the PELMR and KELTHN units: seven operations per
// protocol (1 nibble, 2 byte, 3 EPP, 4 fast EPP, 5 ECP, 6 EPP with byte FIFO
// reads), installed by vyxProtocol. Any other protocol installs the "none"
// operations, which do nothing and read 0. Callers hold the device's
// register lock around every operation (registers.h): that lock, not the
// processor level, keeps port sequences from interleaving.
#pragma once

#include <cstdint>
#include <span>

namespace drivers::parallel_isa {

struct UnitLink;

struct UnitLinkOps {
  std::uint32_t (*attach)(UnitLink& link);  // non-zero when the unit answered
  void (*detach)(UnitLink& link);
  void (*write)(UnitLink& link, std::uint16_t word, std::uint8_t value);
  std::uint8_t (*read)(UnitLink& link, std::uint16_t word);
  void (*command)(UnitLink& link, std::uint8_t byte);
  void (*readFifo)(UnitLink& link, std::span<std::uint16_t> samples);
  bool (*onlineTest)(UnitLink& link);
};

struct UnitLink {
  std::uint32_t base = 0;      // the port's data register
  std::uint32_t protocol = 0;  // whose operations are installed
  const UnitLinkOps* ops = nullptr;
  std::uint32_t state = 0;  // the last attach result; 0: not attached
  // The VxDs' ECP link: whether the unit still answers, the direction, the
  // control byte before the attach and the port's FIFO depth in bytes.
  bool ecpAttached = false;
  bool ecpReverse = false;
  std::uint8_t savedControl = 0;
  std::uint32_t ecpFifoDepth = 0;
};

namespace unit_protocol {
inline constexpr std::uint32_t kNibble = 1;
inline constexpr std::uint32_t kByte = 2;
inline constexpr std::uint32_t kEpp = 3;
inline constexpr std::uint32_t kEppFast = 4;
inline constexpr std::uint32_t kEcp = 5;
inline constexpr std::uint32_t kEpp8 = 6;
}  // namespace unit_protocol

using UnitLinkTable = const UnitLinkOps& (*)(std::uint32_t protocol);

// The operations of a protocol; the none operations for anything but 1 to 6.
const UnitLinkOps& unitLinkOps(std::uint32_t protocol);
// The VxDs' protocols: 1 to 4 as above, 5 their own table-driven ECP link;
// the none operations for anything else (6 included).
const UnitLinkOps& vxdUnitLinkOps(std::uint32_t protocol);

// Detaches what is installed, installs `protocol` from `table` and
// attaches; a protocol that does not attach leaves the none operations.
// Returns the link state.
std::uint32_t vyxProtocol(UnitLink& link, std::uint32_t protocol, UnitLinkTable table = unitLinkOps);

// The word that addresses register `reg` for a read or a write on the
// installed link: the register command word, or with the NT ECP link the
// register index itself.
std::uint16_t linkReadWord(const UnitLink& link, std::uint32_t reg);
std::uint16_t linkWriteWord(const UnitLink& link, std::uint32_t reg);

inline const UnitLinkOps& opsOf(const UnitLink& link) { return link.ops != nullptr ? *link.ops : unitLinkOps(0); }

}  // namespace drivers::parallel_isa
