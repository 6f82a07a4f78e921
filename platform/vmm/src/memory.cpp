#include "vmm/memory.h"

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

}  // namespace vmm
