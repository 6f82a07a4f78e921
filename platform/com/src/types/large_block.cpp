#include "com/large_block.h"

#include <sys/mman.h>

#include <algorithm>
#include <bit>
#include <cstdlib>

namespace com {
namespace {

constexpr std::size_t kPage = 4096;
constexpr std::size_t kHugePage = 2 * 1024 * 1024;

#ifndef MADV_POPULATE_WRITE
constexpr int MADV_POPULATE_WRITE = 23;  // Linux 5.14
#endif

}  // namespace

std::size_t LargeBlockSize(std::size_t bytes) noexcept {
  if (bytes >= kHugePage) {
    if (bytes > static_cast<std::size_t>(-1) - kHugePage) return 0;
    return (bytes + kHugePage - 1) / kHugePage * kHugePage;
  }
  return std::bit_ceil(std::max(bytes, kPage));
}

void* AllocateLargeBlock(std::size_t bytes) noexcept {
  const std::size_t size = LargeBlockSize(bytes);
  if (size == 0) return nullptr;
  const std::size_t alignment = size >= kHugePage ? kHugePage : kPage;
  void* block = std::aligned_alloc(alignment, size);
  if (block == nullptr) return nullptr;
  // Advice: a kernel without it leaves the pages to be faulted in one by
  // one, which is slower but the same memory. Huge pages are not asked for:
  // on a machine whose memory is spread over its file cache the kernel
  // compacts memory to make them, within the fault, and a scan array made
  // while a run goes then took 200 ms instead of a few. Aligned as they
  // are, the blocks still get huge pages where the kernel hands them out
  // unasked.
  madvise(block, size, MADV_POPULATE_WRITE);
  return block;
}

}  // namespace com
