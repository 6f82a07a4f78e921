// What the link's protocols share: the parallel port's registers by offset
// and the bounded status waits.
#pragma once

#include <cstdint>

#include "drivers/parallel_isa/unit_link.h"
#include "kernel/port_io.h"

namespace drivers::parallel_isa::link {

// Offsets from the port base.
inline constexpr std::uint32_t kData = 0;
inline constexpr std::uint32_t kStatus = 1;
inline constexpr std::uint32_t kControl = 2;
inline constexpr std::uint32_t kEppAddress = 3;
inline constexpr std::uint32_t kEppData = 4;
inline constexpr std::uint32_t kEppWide = 6;  // the fast EPP reads' second data port
inline constexpr std::uint32_t kEcpFifo = 0x400;
inline constexpr std::uint32_t kEcr = 0x402;

// A handshake waits this many status reads.
inline constexpr std::uint32_t kHandshakeReads = 35000;

inline std::uint8_t in(const UnitLink& link, std::uint32_t offset) {
  return READ_PORT_UCHAR(reinterpret_cast<PUCHAR>(static_cast<std::uintptr_t>(link.base + offset)));
}
inline void out(const UnitLink& link, std::uint32_t offset, std::uint8_t value) {
  WRITE_PORT_UCHAR(reinterpret_cast<PUCHAR>(static_cast<std::uintptr_t>(link.base + offset)), value);
}
inline std::uint16_t inWord(const UnitLink& link, std::uint32_t offset) {
  return READ_PORT_USHORT(reinterpret_cast<PUSHORT>(static_cast<std::uintptr_t>(link.base + offset)));
}

// 0 when (status & mask) == value within the handshake's reads, else 1.
inline int waitHandshake(const UnitLink& link, std::uint8_t mask, std::uint8_t value) {
  for (std::uint32_t i = 0; i < kHandshakeReads; ++i) {
    if ((in(link, kStatus) & mask) == value) return 0;
  }
  return 1;
}
inline void delayReads(const UnitLink& link, std::uint32_t reads) {
  for (std::uint32_t i = 0; i < reads; ++i) (void)in(link, kStatus);
}
// `reads` status reads, then one more whose value is returned.
inline std::uint8_t statusDelay(const UnitLink& link, std::uint32_t reads) {
  delayReads(link, reads);
  return in(link, kStatus);
}

extern const UnitLinkOps kNibbleOps;
extern const UnitLinkOps kByteOps;
extern const UnitLinkOps kEppOps;
extern const UnitLinkOps kEppFastOps;
extern const UnitLinkOps kEpp8Ops;
extern const UnitLinkOps kEcpOps;
extern const UnitLinkOps kVxdEcpOps;

}  // namespace drivers::parallel_isa::link
