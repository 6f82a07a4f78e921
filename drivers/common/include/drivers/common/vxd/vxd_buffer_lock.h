// Locking a caller's buffer for the 9x drivers, so that a global event can
// write into it: the pages are checked, locked and mapped globally.
#pragma once

#include <cstdint>

namespace drivers::common {

struct VxdLockedBuffer {
  std::uint32_t error = 0;   // 0, 87 (bad address or range) or 8 (pages not lockable)
  std::uint32_t global = 0;  // the buffer's global address when error is 0
};

// 87 when `linear` is 0 or a page of the range is not committed; 8 when the
// pages cannot be locked. Nothing stays locked on failure.
VxdLockedBuffer vxdLockBuffer(std::uint32_t linear, std::uint32_t length);
// 0, or 87 when `global` is 0 or the pages cannot be unlocked.
std::uint32_t vxdUnlockBuffer(std::uint32_t global, std::uint32_t length);

}  // namespace drivers::common
