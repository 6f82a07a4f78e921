#include "kernel/pool.h"

#include <cstdlib>
#include <new>

#include "physical_memory.h"

namespace {

constexpr std::size_t kPoolAlignment = 16;
constexpr kernel::PhysicalAddress kAnyAddress = 0xFFFFFFFF;

bool IsNonPaged(POOL_TYPE type) { return type != PagedPool && type != PagedPoolCacheAligned; }

}  // namespace

PVOID ExAllocatePool(POOL_TYPE type, SIZE_T bytes) {
  const std::size_t size = bytes == 0 ? 1 : bytes;
  void* block = ::operator new(size, std::align_val_t{kPoolAlignment}, std::nothrow);
  if (!block) return nullptr;
  if (IsNonPaged(type) && kernel::detail::AssignPhysical(block, size, kAnyAddress, true) == 0) {
    ::operator delete(block, std::align_val_t{kPoolAlignment});
    return nullptr;
  }
  return block;
}

PVOID ExAllocatePoolWithTag(POOL_TYPE type, SIZE_T bytes, ULONG) { return ExAllocatePool(type, bytes); }

void ExFreePool(PVOID block) {
  if (!block) return;
  kernel::detail::ReleasePhysicalOf(block);
  ::operator delete(block, std::align_val_t{kPoolAlignment});
}

void ExFreePoolWithTag(PVOID block, ULONG) { ExFreePool(block); }

PVOID MmAllocateContiguousMemory(SIZE_T bytes, PHYSICAL_ADDRESS highestAcceptable) {
  if (bytes == 0 || highestAcceptable.QuadPart <= 0) return nullptr;
  const std::size_t size = (bytes + PAGE_SIZE - 1) & ~std::size_t{PAGE_SIZE - 1};
  void* block = ::operator new(size, std::align_val_t{PAGE_SIZE}, std::nothrow);
  if (!block) return nullptr;
  const auto highest = static_cast<kernel::PhysicalAddress>(highestAcceptable.QuadPart);
  if (kernel::detail::AssignPhysical(block, size, highest, true) == 0) {
    ::operator delete(block, std::align_val_t{PAGE_SIZE});
    return nullptr;
  }
  return block;
}

void MmFreeContiguousMemory(PVOID block) {
  if (!block) return;
  kernel::detail::ReleasePhysicalOf(block);
  ::operator delete(block, std::align_val_t{PAGE_SIZE});
}

PHYSICAL_ADDRESS MmGetPhysicalAddress(PVOID address) {
  PHYSICAL_ADDRESS physical;
  physical.QuadPart = static_cast<LONGLONG>(kernel::detail::PhysicalOf(address));
  return physical;
}
