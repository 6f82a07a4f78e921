// A portable unit's transport state as the shell sets it up at each open:
// the protocol read from the registry, the network unit's address and port
// pair, the parallel port's register addresses, and the locks that
// serialise the transport between the command requests and the event task.
// The link layer (link_ops.h) keeps its own state here too: the operations
// it installed, the online mode, and what the parallel protocols remember
// between attach and detach.
#pragma once

#include <array>
#include <cstdint>

#include "drivers/common/host/os_sync.h"
#include "kernel/mutex.h"

namespace drivers::common {

class DebugLog;
class NetLink;
struct LinkOps;

namespace protocol {
inline constexpr std::uint32_t kNone = 0;
inline constexpr std::uint32_t kFirstParallel = 1;
inline constexpr std::uint32_t kLastParallel = 6;
inline constexpr std::uint32_t kNetwork = 7;
inline constexpr bool isParallel(std::uint32_t p) { return p >= kFirstParallel && p <= kLastParallel; }
// The parallel modes by name.
inline constexpr std::uint32_t kNibble = 1;   // 4-bit reads over the status lines
inline constexpr std::uint32_t kByte = 2;     // 8-bit reads over status and control
inline constexpr std::uint32_t kEpp = 3;      // EPP, 16-bit FIFO reads
inline constexpr std::uint32_t kEppFast = 4;  // EPP, FIFO reads spread over both data ports
inline constexpr std::uint32_t kEcp = 5;
inline constexpr std::uint32_t kEpp8 = 6;  // EPP, 8-bit FIFO reads
}  // namespace protocol

// Register addresses of the parallel port: base + 0 to + 5, then the ECP
// FIFO (base + 0x400) and extended control register (base + 0x402).
inline constexpr std::size_t kPortRegisterCount = 8;
inline constexpr std::array<std::uint32_t, kPortRegisterCount> kPortRegisterOffsets = {0, 1, 2, 3, 4, 5, 0x400, 0x402};

// Indexes into LinkContext::portRegister.
namespace portreg {
inline constexpr std::size_t kData = 0;
inline constexpr std::size_t kStatus = 1;
inline constexpr std::size_t kControl = 2;
inline constexpr std::size_t kEppAddress = 3;
inline constexpr std::size_t kEppData = 4;  // base + 4 to + 7 for wide reads
inline constexpr std::size_t kEppData1 = 5;
inline constexpr std::size_t kEcpFifo = 6;
inline constexpr std::size_t kEcr = 7;
}  // namespace portreg

struct LinkContext {
  std::uint32_t protocol = protocol::kNone;  // whose operations are installed; 0 until the engine selects one
  std::uint32_t configuredProtocol = 0;      // "Protocol" as read at open
  std::uint32_t online = 0;                  // 0 offline, else the mode that attached
  // Whose locks and delays the unit's link and engine use: the kernel's
  // under the NT shell, the manager's under a VxD shell.
  OsForm os = OsForm::Kernel;
  // Where the link logs; none: it stays quiet. The engine points it at the
  // driver's log before it selects a protocol.
  DebugLog* log = nullptr;
  // The eight operations of the installed mode (never null once a mode has
  // been selected), and those a network transport offers for mode 7. Without
  // the latter mode 7 cannot attach, as in a build with no network transport.
  const LinkOps* ops = nullptr;
  const LinkOps* networkOps = nullptr;
  // Network units.
  std::uint32_t ipv4Address = 0;    // "DMAChannel"
  std::uint32_t portPairIndex = 0;  // "InterruptLevel"
  KMUTEX transportMutex{};
  NetLink* netLink = nullptr;  // the transport of an open network unit, for the mode-7 operations
  // Parallel units.
  std::array<std::uint32_t, kPortRegisterCount> portRegister{};
  OsSpinLock spinLock;            // held by every port sequence
  std::uint8_t savedControl = 0;  // control register at attach, restored at detach
  // ECP.
  bool ecpOnline = false;          // cleared by a handshake step that ran out
  bool ecpReverse = false;         // the link is turned round, unit to computer
  std::uint32_t ecpFifoDepth = 0;  // bytes, measured at attach
};

}  // namespace drivers::common
