/*
 * Hands out zero-filled blocks of non-paged pool, by pages or by bytes, and gives null for a size
 * of 0 or a failed allocation. The heap limit affects HeapAllocate alone.
 */
#include "vmm/memory.h"

#include <atomic>
#include <cstdint>
#include <cstring>

#include "kernel/pool.h"

namespace vmm {

// Non-paged host memory is what has physical addresses in this host.
void* PageAllocate(std::uint32_t pages) {
  if (pages == 0) return nullptr;
  const std::size_t bytes = std::size_t{pages} * kPageBytes;
  void* block = ExAllocatePool(NonPagedPool, bytes);
  if (block != nullptr) std::memset(block, 0, bytes);
  return block;
}

void PageFree(void* block) { ExFreePool(block); }

namespace {
std::atomic<std::size_t> heapLimit{SIZE_MAX};
}  // namespace

void* HeapAllocate(std::size_t bytes) {
  // The limit is compared with each request by itself, not with the total already allocated.
  if (bytes == 0 || bytes > heapLimit.load()) return nullptr;
  void* block = ExAllocatePool(NonPagedPool, bytes);
  if (block != nullptr) std::memset(block, 0, bytes);
  return block;
}

void HeapFree(void* block) {
  if (block != nullptr) ExFreePool(block);
}

// Passing no value lifts the limit.
void SetHeapLimit(std::optional<std::size_t> bytes) { heapLimit = bytes.value_or(SIZE_MAX); }

}  // namespace vmm
