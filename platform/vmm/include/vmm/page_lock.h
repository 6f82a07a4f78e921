// Page locking of a caller's buffer, so that a VxD can write into it from a
// global event. In this host a caller's linear addresses are the addresses of
// the buffers it registered with the host (kernel/caller_buffers.h), and a
// page is committed where a registered buffer covers it. Locked pages are
// mapped into the global address space at the same address.
#pragma once

#include <cstdint>

namespace vmm {

inline constexpr std::uint32_t kPageBytes = 4096;
// Lock flags: map into the global address space, mark dirty.
inline constexpr std::uint32_t kPageMapGlobal = 0x40000000;
inline constexpr std::uint32_t kPageMarkDirty = 0x80000000;

// How many pages of [linear, linear + length), counted from the first, are
// committed: the range's part in each page must lie in a registered buffer.
std::uint32_t PageCheckLinRange(std::uint32_t linear, std::uint32_t length);

// Locks the pages of the range; the global address of `linear`, or 0 when a
// page is not committed or the lockable pages would run out (nothing is
// locked then). With kPageMapGlobal only.
std::uint32_t LinPageLock(std::uint32_t linear, std::uint32_t length, std::uint32_t flags);
// Unlocks what LinPageLock locked; false when a page of the range is not
// locked (nothing is unlocked then).
bool LinPageUnlock(std::uint32_t global, std::uint32_t length, std::uint32_t flags);

// How many pages may be locked at once in the process, and how many are.
// A test lowers the limit to see a lock fail for want of memory.
void SetLockablePages(std::uint32_t pages);
std::uint32_t LockedPages();

}  // namespace vmm
