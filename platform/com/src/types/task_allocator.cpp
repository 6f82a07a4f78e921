// The task allocator: the one heap every BSTR, SAFEARRAY and out-parameter
// block comes from, so whichever module frees it uses the matching free.
//
// Large blocks (the scans a data store hands out, block after block of
// nearly the same size) come in a few sizes (LargeBlockSize) and are kept
// for a while when freed and handed out again: a fresh large block is
// fresh pages, and faulting them in costs more than filling them. A few
// blocks and a bounded total are kept.
#include <malloc.h>

#include <array>
#include <cstdlib>
#include <mutex>
#include <utility>

#include "com/automation.h"
#include "com/large_block.h"

namespace {

constexpr std::size_t kKeptBytes = 64 * 1024 * 1024;
constexpr std::size_t kKeptBlocks = 4;

class LargeBlockCache {
 public:
  // The smallest kept block of at least `size` bytes and at most four times
  // what a new one would be, or null.
  void* take(std::size_t size) {
    const std::size_t most = 4 * com::LargeBlockSize(size);
    std::lock_guard guard(lock_);
    Kept* best = nullptr;
    for (Kept& kept : kept_) {
      if (kept.block != nullptr && kept.bytes >= size && kept.bytes <= most &&
          (best == nullptr || kept.bytes < best->bytes)) {
        best = &kept;
      }
    }
    if (best == nullptr) return nullptr;
    keptBytes_ -= best->bytes;
    best->bytes = 0;
    return std::exchange(best->block, nullptr);
  }

  // Keeps a large block instead of freeing it; false when it is not kept.
  bool keep(void* block) {
    const std::size_t bytes = malloc_usable_size(block);
    if (bytes < com::kLargeBlockBytes || bytes > kKeptBytes) return false;
    Kept evicted;
    {
      std::lock_guard guard(lock_);
      // An empty place, else the oldest block's: the sizes in use now count.
      Kept* slot = &kept_[next_];
      for (Kept& kept : kept_) {
        if (kept.block == nullptr) slot = &kept;
      }
      if (slot == &kept_[next_]) next_ = (next_ + 1) % kKeptBlocks;
      evicted = std::exchange(*slot, Kept{});
      keptBytes_ -= evicted.bytes;
      if (keptBytes_ + bytes <= kKeptBytes) {
        *slot = {block, bytes};
        keptBytes_ += bytes;
        block = nullptr;
      }
    }
    std::free(evicted.block);
    return block == nullptr;
  }

 private:
  struct Kept {
    void* block = nullptr;
    std::size_t bytes = 0;
  };
  std::mutex lock_;
  std::array<Kept, kKeptBlocks> kept_{};
  std::size_t next_ = 0;
  std::size_t keptBytes_ = 0;
};

// Never destroyed: blocks are freed by static destructors too.
LargeBlockCache& Cache() {
  static auto* cache = new LargeBlockCache;
  return *cache;
}

}  // namespace

void* CoTaskMemAlloc(std::size_t size) {
  if (size >= com::kLargeBlockBytes) {
    if (void* block = Cache().take(size)) return block;
    return com::AllocateLargeBlock(size);
  }
  // A zero-byte request still yields a distinct block, as callers test for null.
  return std::malloc(size == 0 ? 1 : size);
}

void* CoTaskMemRealloc(void* block, std::size_t size) {
  if (!block) return CoTaskMemAlloc(size);
  if (size == 0) {
    std::free(block);
    return nullptr;
  }
  return std::realloc(block, size);
}

void CoTaskMemFree(void* block) {
  if (block == nullptr) return;
  if (Cache().keep(block)) return;
  std::free(block);
}
