#include "drivers/common/vxd/vxd_buffer_lock.h"

#include "drivers/common/vxd/vxd_int64.h"
#include "vmm/page_lock.h"

namespace drivers::common {
namespace {

constexpr std::uint32_t kInvalidParameter = 87;
constexpr std::uint32_t kNotEnoughMemory = 8;
constexpr std::uint32_t kLockFlags = vmm::kPageMapGlobal | vmm::kPageMarkDirty;
constexpr std::uint32_t kUnlockFlags = vmm::kPageMapGlobal;

}  // namespace

VxdLockedBuffer vxdLockBuffer(std::uint32_t linear, std::uint32_t length) {
  if (linear == 0) return {kInvalidParameter, 0};
  if (vmm::PageCheckLinRange(linear, length) != PagesSpanned(linear, length)) return {kInvalidParameter, 0};
  const std::uint32_t global = vmm::LinPageLock(linear, length, kLockFlags);
  if (global == 0) return {kNotEnoughMemory, 0};
  return {0, global};
}

std::uint32_t vxdUnlockBuffer(std::uint32_t global, std::uint32_t length) {
  if (global == 0 || !vmm::LinPageUnlock(global, length, kUnlockFlags)) return kInvalidParameter;
  return 0;
}

}  // namespace drivers::common
