/*
 * Keeps a lock count for each page of caller memory and caps how many distinct pages may be locked
 * at once. Locking and unlocking are all or nothing: every check is done before the first count
 * changes. This is bookkeeping under one mutex; the lock and unlock calls change counts and do
 * nothing to the memory itself.
 */
#include "vmm/page_lock.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "kernel/caller_buffers.h"

namespace vmm {
namespace {

// Enough for the largest transfer buffer a caller may pass (1 GB).
constexpr std::uint32_t kDefaultLockablePages = 0x40000;

struct LockTable {
  std::mutex mutex;
  std::map<std::uint32_t, std::uint32_t> counts;  // page number -> lock count
  // Equals the number of entries in counts, so a page locked twice is counted once.
  std::uint32_t locked = 0;                        // pages with a count
  std::uint32_t limit = kDefaultLockablePages;
};

LockTable& Table() {
  static LockTable* table = new LockTable();
  return *table;
}

std::uint32_t FirstPage(std::uint32_t address) { return address / kPageBytes; }

// The pages a non-empty range touches; 0 for an empty range or one that
// wraps around the address space.
std::uint32_t PageCount(std::uint32_t address, std::uint32_t length) {
  // Comparing with length - 1 accepts a range that ends exactly at the last address, such as
  // 0xFFFFF000 with length 0x1000.
  if (length == 0 || address > UINT32_MAX - (length - 1)) return 0;
  // With 4 KB pages, address 0x1FFF and length 2 touch pages 1 and 2, giving 2 - 1 + 1 = 2.
  return FirstPage(address + (length - 1)) - FirstPage(address) + 1;
}

}  // namespace

// Counts the pages from the start of the range that resolve to caller memory, stopping at the
// first that does not.
std::uint32_t PageCheckLinRange(std::uint32_t linear, std::uint32_t length) {
  const std::uint32_t pages = PageCount(linear, length);
  // Needs 64 bits: a range reaching the top of the address space ends at 0x100000000.
  const std::uint64_t end = std::uint64_t{linear} + length;
  std::uint32_t committed = 0;
  for (std::uint32_t i = 0; i < pages; ++i) {
    const std::uint64_t pageStart = std::uint64_t{FirstPage(linear) + i} * kPageBytes;
    // The first and last pages are clipped to the range, so only bytes the caller named are
    // tested.
    const std::uint64_t from = std::max<std::uint64_t>(pageStart, linear);
    const std::uint64_t to = std::min<std::uint64_t>(pageStart + kPageBytes, end);
    if (kernel::ResolveCallerBuffer(static_cast<std::uint32_t>(from), static_cast<std::size_t>(to - from)) == nullptr)
      break;
    ++committed;
  }
  return committed;
}

std::uint32_t LinPageLock(std::uint32_t linear, std::uint32_t length, std::uint32_t flags) {
  const std::uint32_t pages = PageCount(linear, length);
  if (linear == 0 || pages == 0 || (flags & kPageMapGlobal) == 0) return 0;
  if (PageCheckLinRange(linear, length) != pages) return 0;
  LockTable& table = Table();
  std::lock_guard lock(table.mutex);
  std::uint32_t fresh = 0;
  for (std::uint32_t i = 0; i < pages; ++i) fresh += table.counts.contains(FirstPage(linear) + i) ? 0 : 1;
  // The inner minimum keeps the subtraction from wrapping when the limit was lowered below the
  // pages already locked. With limit 2 and 5 locked there is no room, yet a range of pages that
  // are all locked already has fresh = 0 and still succeeds.
  if (fresh > table.limit - std::min(table.limit, table.locked)) return 0;
  for (std::uint32_t i = 0; i < pages; ++i) ++table.counts[FirstPage(linear) + i];
  table.locked += fresh;
  return linear;
}

bool LinPageUnlock(std::uint32_t global, std::uint32_t length, std::uint32_t flags) {
  const std::uint32_t pages = PageCount(global, length);
  if (global == 0 || pages == 0 || (flags & kPageMapGlobal) == 0) return false;
  LockTable& table = Table();
  std::lock_guard lock(table.mutex);
  // Checks every page first, so a refused unlock leaves all counts as they were.
  for (std::uint32_t i = 0; i < pages; ++i)
    if (!table.counts.contains(FirstPage(global) + i)) return false;
  for (std::uint32_t i = 0; i < pages; ++i) {
    auto it = table.counts.find(FirstPage(global) + i);
    if (--it->second == 0) {
      table.counts.erase(it);
      --table.locked;
    }
  }
  return true;
}

void SetLockablePages(std::uint32_t pages) {
  LockTable& table = Table();
  std::lock_guard lock(table.mutex);
  table.limit = pages;
}

std::uint32_t LockedPages() {
  LockTable& table = Table();
  std::lock_guard lock(table.mutex);
  return table.locked;
}

}  // namespace vmm
