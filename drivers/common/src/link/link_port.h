// What the parallel modes of the link share: register access by index, the
// link's spin lock held around a port sequence, bounded status waits, and
// the check that the unit still answers before an operation.
#pragma once

#include <cstdint>

#include "drivers/common/log/debug_log.h"
#include "drivers/common/link/link_context.h"
#include "drivers/common/link/link_ops.h"
#include "drivers/common/log/log_categories.h"
#include "drivers/common/host/os_sync.h"
#include "kernel/port_io.h"

namespace drivers::common::link {

// How long a handshake waits: status reads, not time, so the bound holds
// whatever the port's speed.
inline constexpr std::uint32_t kHandshakePolls = 35000;
// The status reads before an EPP write or command, as a delay.
inline constexpr std::uint32_t kEppWriteDelayReads = 20;
inline constexpr std::uint32_t kLinkBringUp = logcat::kParallel | logcat::kBringUp;  // 0x40800

inline PUCHAR portOf(std::uint32_t port) { return reinterpret_cast<PUCHAR>(static_cast<std::uintptr_t>(port)); }

inline std::uint8_t in(const LinkContext& link, std::size_t reg) {
  return READ_PORT_UCHAR(portOf(link.portRegister[reg]));
}
inline void out(const LinkContext& link, std::size_t reg, std::uint8_t value) {
  WRITE_PORT_UCHAR(portOf(link.portRegister[reg]), value);
}
// A 16-bit read at a port address (EPP data, or base + 6 for wide reads).
inline std::uint16_t inWord(std::uint32_t port) {
  return READ_PORT_USHORT(reinterpret_cast<PUSHORT>(static_cast<std::uintptr_t>(port)));
}
inline void inWords(std::uint32_t port, std::uint16_t* samples, std::size_t count) {
  if (count == 0) return;
  READ_PORT_BUFFER_USHORT(reinterpret_cast<PUSHORT>(static_cast<std::uintptr_t>(port)), samples,
                          static_cast<ULONG>(count));
}

inline void statusReads(const LinkContext& link, std::uint32_t count) {
  for (std::uint32_t i = 0; i < count; ++i) (void)in(link, portreg::kStatus);
}
// True when (status & mask) == value within the handshake's poll limit.
inline bool waitStatus(const LinkContext& link, std::uint8_t mask, std::uint8_t value,
                       std::uint32_t polls = kHandshakePolls) {
  for (std::uint32_t i = 0; i < polls; ++i) {
    if ((in(link, portreg::kStatus) & mask) == value) return true;
  }
  return false;
}

// The link's spin lock for one port sequence.
class PortLock {
 public:
  explicit PortLock(LinkContext& link) : link_(link), previous_(osSpinLockAcquire(link.spinLock)) {}
  ~PortLock() { osSpinLockRelease(link_.spinLock, previous_); }
  PortLock(const PortLock&) = delete;
  PortLock& operator=(const PortLock&) = delete;

 private:
  LinkContext& link_;
  KIRQL previous_;
};

// Before an operation touches the port: true when the unit still answers.
// Otherwise the link drops to mode 0 and the caller must return at once
// (its operations are gone).
inline bool stillOnline(LinkContext& link) {
  if (link.ops->onlineTest(link, false)) return true;
  if (link.log != nullptr) link.log->print(0, "Tremolux no longer online");
  vyxProtocol(link, protocol::kNone);
  return false;
}

// Common to the attaches: the lock made ready, control saved, a pending EPP
// time-out cleared.
inline void beginAttach(LinkContext& link) {
  link.savedControl = in(link, portreg::kControl);
  if (in(link, portreg::kStatus) & 0x01) out(link, portreg::kStatus, 0x01);
}

}  // namespace drivers::common::link
