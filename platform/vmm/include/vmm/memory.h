// The manager's page allocator as the VxDs use it for their contexts: fixed,
// zeroed pages locked in memory, with physical addresses a bus-master
// device can be given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "vmm/page_lock.h"

namespace vmm {

// The pages a block of `bytes` takes, counted as the VxDs do: bytes / 4096 + 1.
constexpr std::uint32_t PagesFor(std::size_t bytes) {
  return static_cast<std::uint32_t>(bytes / kPageBytes + 1);
}

// nullptr when the pages cannot be had.
void* PageAllocate(std::uint32_t pages);
void PageFree(void* block);

// The manager's heap (_HeapAllocate, _HeapFree): fixed, zeroed blocks;
// nullptr when the bytes cannot be had.
void* HeapAllocate(std::size_t bytes);
void HeapFree(void* block);
// A heap run short, so a test can see a VxD's answer to it: every block of
// more than `bytes` is refused until the limit is lifted (nullopt).
void SetHeapLimit(std::optional<std::size_t> bytes);

}  // namespace vmm
