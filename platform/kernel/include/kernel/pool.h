// Memory as drivers allocate it. Non-paged pool and contiguous memory get
// physical addresses from the host (MmGetPhysicalAddress), so a driver can
// hand them to a bus-master device; paged pool does not.
#pragma once

#include <cstring>

#include "kernel/nt_types.h"

enum POOL_TYPE {
  NonPagedPool = 0,
  PagedPool = 1,
  NonPagedPoolMustSucceed = 2,
  NonPagedPoolCacheAligned = 4,
  PagedPoolCacheAligned = 5,
};

// nullptr when out of memory. Blocks are 16-byte aligned.
PVOID ExAllocatePool(POOL_TYPE type, SIZE_T bytes);
PVOID ExAllocatePoolWithTag(POOL_TYPE type, SIZE_T bytes, ULONG tag);
void ExFreePool(PVOID block);
void ExFreePoolWithTag(PVOID block, ULONG tag);

// Page-aligned, physically contiguous, wholly at or below highestAcceptable;
// nullptr when no such range is free.
PVOID MmAllocateContiguousMemory(SIZE_T bytes, PHYSICAL_ADDRESS highestAcceptable);
void MmFreeContiguousMemory(PVOID block);

// The physical address of non-paged host memory (pool, contiguous memory,
// device extensions, common buffers); 0 for any other address.
PHYSICAL_ADDRESS MmGetPhysicalAddress(PVOID address);

inline void RtlZeroMemory(void* destination, SIZE_T length) { std::memset(destination, 0, length); }
inline void RtlFillMemory(void* destination, SIZE_T length, UCHAR fill) { std::memset(destination, fill, length); }
inline void RtlCopyMemory(void* destination, const void* source, SIZE_T length) {
  std::memcpy(destination, source, length);
}
inline void RtlMoveMemory(void* destination, const void* source, SIZE_T length) {
  std::memmove(destination, source, length);
}
// The number of leading bytes that match.
inline SIZE_T RtlCompareMemory(const void* a, const void* b, SIZE_T length) {
  SIZE_T i = 0;
  while (i < length && static_cast<const UCHAR*>(a)[i] == static_cast<const UCHAR*>(b)[i]) ++i;
  return i;
}
