// Locking a caller's buffer for the 9x drivers: the answers 87 and 8, and
// nothing left locked by a failure.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "drivers/common/vxd/vxd_buffer_lock.h"
#include "drivers/common/vxd/vxd_int64.h"
#include "kernel/caller_buffers.h"
#include "vmm/page_lock.h"

namespace {

using drivers::common::vxdLockBuffer;
using drivers::common::vxdUnlockBuffer;

constexpr std::size_t kPage = 4096;

// Two pages, page-aligned, so the caller address of byte k has page offset k.
class VxdBufferLock : public ::testing::Test {
 protected:
  VxdBufferLock()
      : memory_(static_cast<std::byte*>(std::aligned_alloc(kPage, 2 * kPage)), &std::free),
        buffer_(memory_.get(), 2 * kPage) {}

  std::uint32_t At(std::uint32_t offset) const { return buffer_.address() + offset; }

  std::unique_ptr<std::byte, decltype(&std::free)> memory_;
  kernel::ScopedCallerBuffer buffer_;
};

TEST_F(VxdBufferLock, AnswersByTheStateOfEveryPage) {
  ASSERT_NE(buffer_.address(), 0u);
  struct Case {
    const char* what;
    std::uint32_t offset;
    std::uint32_t length;
    std::uint32_t error;
  };
  const Case cases[] = {
      {"both pages", 0, 2 * kPage, 0},
      {"a page boundary crossed", 4090, 10, 0},
      {"within one page", 4090, 6, 0},
      {"second page not committed", kPage + 4090, 10, 87},
      {"nothing", 0, 0, 87},
  };
  for (const Case& c : cases) {
    const std::uint32_t lockedBefore = vmm::LockedPages();
    const auto locked = vxdLockBuffer(At(c.offset), c.length);
    EXPECT_EQ(locked.error, c.error) << c.what;
    if (c.error != 0) {
      EXPECT_EQ(vmm::LockedPages(), lockedBefore) << c.what;
      continue;
    }
    EXPECT_EQ(locked.global, At(c.offset)) << c.what;
    EXPECT_EQ(vmm::LockedPages(), lockedBefore + drivers::common::PagesSpanned(At(c.offset), c.length)) << c.what;
    EXPECT_EQ(vxdUnlockBuffer(locked.global, c.length), 0u) << c.what;
    EXPECT_EQ(vmm::LockedPages(), lockedBefore) << c.what;
  }
  EXPECT_EQ(vxdLockBuffer(0, 16).error, 87u);
}

TEST_F(VxdBufferLock, UnlockOfPagesNotLockedAnswers87) {
  EXPECT_EQ(vxdUnlockBuffer(0, 16), 87u);
  EXPECT_EQ(vxdUnlockBuffer(At(0), 16), 87u);
  const auto locked = vxdLockBuffer(At(0), 16);
  ASSERT_EQ(locked.error, 0u);
  EXPECT_EQ(vxdUnlockBuffer(locked.global, 16), 0u);
  EXPECT_EQ(vxdUnlockBuffer(locked.global, 16), 87u);
}

TEST_F(VxdBufferLock, PagesThatCannotBeLockedAnswer8) {
  vmm::SetLockablePages(vmm::LockedPages() + 1);
  const auto refused = vxdLockBuffer(At(100), kPage);
  const auto onePage = vxdLockBuffer(At(100), 16);
  vmm::SetLockablePages(0x40000);
  EXPECT_EQ(refused.error, 8u);
  EXPECT_EQ(onePage.error, 0u);
  EXPECT_EQ(vxdUnlockBuffer(onePage.global, 16), 0u);
}

}  // namespace
