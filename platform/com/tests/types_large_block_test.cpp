// Large blocks: the sizes they come in, their alignment, and the task
// allocator handing a freed one out again for a request of nearly the same
// size, so that scan arrays of varying length reuse the same pages.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "com/automation.h"
#include "com/large_block.h"

namespace {

constexpr std::size_t kMiB = 1024 * 1024;

TEST(LargeBlock, SizesArePowersOfTwoBelowAHugePageAndWholeHugePagesFromOne) {
  struct Case {
    std::size_t asked;
    std::size_t given;
  };
  const Case cases[] = {
      {1, 4096},
      {256 * 1024, 256 * 1024},
      {300 * 1024, 512 * 1024},
      {2 * kMiB - 1, 2 * kMiB},
      {2 * kMiB, 2 * kMiB},
      {2 * kMiB + 1, 4 * kMiB},
      {13 * kMiB + 5, 14 * kMiB},
      {static_cast<std::size_t>(-1), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(com::LargeBlockSize(c.asked), c.given) << c.asked;
}

TEST(LargeBlock, AHugePageBlockIsAlignedToItAndWritable) {
  void* block = com::AllocateLargeBlock(3 * kMiB);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % (2 * kMiB), 0u);
  std::memset(block, 0x5A, 4 * kMiB);  // the whole rounded size is the caller's
  EXPECT_EQ(static_cast<unsigned char*>(block)[4 * kMiB - 1], 0x5A);
  std::free(block);
}

TEST(LargeBlock, AFreedBlockServesTheNextRequestOfNearlyItsSize) {
  void* first = CoTaskMemAlloc(5 * kMiB);
  ASSERT_NE(first, nullptr);
  CoTaskMemFree(first);
  // Smaller, and in another size class: the kept block is handed out again.
  void* second = CoTaskMemAlloc(3 * kMiB + 12345);
  EXPECT_EQ(second, first);
  CoTaskMemFree(second);
  // Far smaller: a new block, not one four times too big.
  void* small = CoTaskMemAlloc(300 * 1024);
  EXPECT_NE(small, first);
  CoTaskMemFree(small);
}

}  // namespace
