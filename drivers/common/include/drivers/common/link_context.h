// A portable unit's transport state as the shell sets it up at each open:
// the protocol read from the registry, the network unit's address and port
// pair, the parallel port's register addresses, and the locks that
// serialise the transport between the command requests and the event task.
// The link layer adds its own state beside these.
#pragma once

#include <array>
#include <cstdint>

#include "kernel/mutex.h"
#include "kernel/spin_lock.h"

namespace drivers::common {

namespace protocol {
inline constexpr std::uint32_t kNone = 0;
inline constexpr std::uint32_t kFirstParallel = 1;
inline constexpr std::uint32_t kLastParallel = 6;
inline constexpr std::uint32_t kNetwork = 7;
inline constexpr bool isParallel(std::uint32_t p) { return p >= kFirstParallel && p <= kLastParallel; }
}  // namespace protocol

// Register addresses of the parallel port: base + 0 to + 5, then the ECP
// FIFO (base + 0x400) and extended control register (base + 0x402).
inline constexpr std::size_t kPortRegisterCount = 8;
inline constexpr std::array<std::uint32_t, kPortRegisterCount> kPortRegisterOffsets = {0, 1, 2, 3, 4, 5, 0x400, 0x402};

struct LinkContext {
  std::uint32_t protocol = protocol::kNone;  // what the link runs now; 0 until the engine selects one
  std::uint32_t configuredProtocol = 0;      // "Protocol" as read at open
  bool online = false;
  // Network units.
  std::uint32_t ipv4Address = 0;    // "DMAChannel"
  std::uint32_t portPairIndex = 0;  // "InterruptLevel"
  KMUTEX transportMutex{};
  // Parallel units.
  std::array<std::uint32_t, kPortRegisterCount> portRegister{};
  KSPIN_LOCK spinLock = 0;
};

}  // namespace drivers::common
