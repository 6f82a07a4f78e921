// Memory for large buffers that a run writes over and over: the device's
// data buffer, the library's transfer buffer, the scan arrays handed to
// clients. Such memory is asked for on huge-page boundaries and it is
// faulted in when it is allocated:
// a fresh small page costs a fault on first touch, and a run that touches
// thousands of them spends more time faulting than moving samples.
#pragma once

#include <cstddef>

namespace com {

// Blocks of at least this size are large blocks.
inline constexpr std::size_t kLargeBlockBytes = 256 * 1024;

// At least `bytes` bytes (rounded up to the block's granule), faulted in
// and with unspecified contents; released with std::free. Null when the
// memory cannot be had.
void* AllocateLargeBlock(std::size_t bytes) noexcept;

// What AllocateLargeBlock gives for `bytes`: whole huge pages from 2 MiB,
// else the next power of two (at least a page), so that blocks of nearly
// the same size are the same size and can take each other's place. 0 when
// no block can be that large.
std::size_t LargeBlockSize(std::size_t bytes) noexcept;

}  // namespace com
