#include "drivers/common/requests/user_buffer.h"

#include "drivers/common/vxd/vxd_buffer_lock.h"
#include "kernel/caller_buffers.h"
#include "kernel/mdl.h"
#include "kernel/os_family.h"

namespace drivers::common {

// Describe the range, lock it for writing, map it: any step that fails
// undoes the ones before, and the command answers 48. A VxD locks the pages
// and writes through their global address.
UserBufferLock::UserBufferLock(std::uint32_t token, std::uint32_t bytes) {
  if (token == 0 || bytes == 0) return;
  if (kernel::CurrentOsFamily() == kernel::OsFamily::Windows9x) {
    const VxdLockedBuffer locked = vxdLockBuffer(token, bytes);
    if (locked.error != 0) return;
    void* const address = kernel::ResolveCallerBuffer(locked.global, bytes);
    if (address == nullptr) {
      vxdUnlockBuffer(locked.global, bytes);
      return;
    }
    address_ = address;
    size_ = bytes;
    vxdGlobal_ = locked.global;
    return;
  }
  void* const callerAddress = reinterpret_cast<void*>(static_cast<std::uintptr_t>(token));
  MDL* const mdl = IoAllocateMdl(callerAddress, bytes, FALSE, FALSE, nullptr);
  if (mdl == nullptr) return;
  if (!NT_SUCCESS(MmProbeAndLockPages(mdl, UserMode, IoWriteAccess))) {
    IoFreeMdl(mdl);
    return;
  }
  void* const address = MmGetSystemAddressForMdlSafe(mdl, NormalPagePriority);
  if (address == nullptr) {
    MmUnlockPages(mdl);
    IoFreeMdl(mdl);
    return;
  }
  address_ = address;
  size_ = bytes;
  descriptor_ = mdl;
}

UserBufferLock::~UserBufferLock() {
  if (address_ == nullptr) return;
  if (vxdGlobal_ != 0) {
    vxdUnlockBuffer(vxdGlobal_, static_cast<std::uint32_t>(size_));
    return;
  }
  MDL* const mdl = static_cast<MDL*>(descriptor_);
  MmUnlockPages(mdl);
  IoFreeMdl(mdl);
}

}  // namespace drivers::common
