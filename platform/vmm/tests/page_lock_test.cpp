// The linear-range check and page locking over the host's caller buffers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "kernel/caller_buffers.h"
#include "vmm/page_lock.h"

namespace {

constexpr std::uint32_t kPage = vmm::kPageBytes;
constexpr std::uint32_t kLockFlags = vmm::kPageMapGlobal | vmm::kPageMarkDirty;

TEST(VmmPageLock, CheckCountsCommittedPagesAndLockCountsEachPage) {
  std::unique_ptr<std::byte, decltype(&std::free)> memory(static_cast<std::byte*>(std::aligned_alloc(kPage, 3 * kPage)),
                                                          &std::free);
  kernel::ScopedCallerBuffer buffer(memory.get(), 3 * kPage);
  const std::uint32_t base = buffer.address();
  ASSERT_NE(base, 0u);
  ASSERT_EQ(base % kPage, 0u);

  EXPECT_EQ(vmm::PageCheckLinRange(base, 3 * kPage), 3u);
  EXPECT_EQ(vmm::PageCheckLinRange(base + 100, 3 * kPage), 3u);  // the fourth page lies past the buffer
  // The first page is already outside the buffer, so the count stops at once.
  EXPECT_EQ(vmm::PageCheckLinRange(base + 3 * kPage, 1), 0u);
  EXPECT_EQ(vmm::PageCheckLinRange(base, 0), 0u);

  const std::uint32_t before = vmm::LockedPages();
  // Bytes 10 to kPage + 9 touch the first two pages, so both get locked. The address returned
  // keeps its offset of 10 and is not rounded to the page.
  EXPECT_EQ(vmm::LinPageLock(base + 10, kPage, kLockFlags), base + 10);
  EXPECT_EQ(vmm::LockedPages(), before + 2);
  // Overlapping locks count per page; a page stays locked until its last unlock.
  EXPECT_EQ(vmm::LinPageLock(base + kPage, 10, kLockFlags), base + kPage);
  // The second page now has two locks but still counts as one locked page.
  EXPECT_EQ(vmm::LockedPages(), before + 2);
  // Runs into a fourth page outside the buffer and is refused as a whole; the counts below show
  // that no page stayed locked from it.
  EXPECT_EQ(vmm::LinPageLock(base + 100, 3 * kPage, kLockFlags), 0u);
  EXPECT_EQ(vmm::LinPageLock(base, 10, vmm::kPageMarkDirty), 0u);
  EXPECT_TRUE(vmm::LinPageUnlock(base + 10, kPage, vmm::kPageMapGlobal));
  // The first page is free; the second is still held by the ten-byte lock.
  EXPECT_EQ(vmm::LockedPages(), before + 1);
  // The second page is locked but the first no longer is, so the call is refused and the second
  // keeps its lock.
  EXPECT_FALSE(vmm::LinPageUnlock(base, 2 * kPage, vmm::kPageMapGlobal));
  EXPECT_EQ(vmm::LockedPages(), before + 1);
  EXPECT_TRUE(vmm::LinPageUnlock(base + kPage, 10, vmm::kPageMapGlobal));
  EXPECT_EQ(vmm::LockedPages(), before);
}

}  // namespace
