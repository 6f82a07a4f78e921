#include "drivers/common/user_buffer.h"

#include "kernel/mdl.h"

namespace drivers::common {

// Describe the range, lock it for writing, map it: any step that fails
// undoes the ones before, and the command answers 48.
UserBufferLock::UserBufferLock(std::uint32_t token, std::uint32_t bytes) {
  if (token == 0 || bytes == 0) return;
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
  MDL* const mdl = static_cast<MDL*>(descriptor_);
  MmUnlockPages(mdl);
  IoFreeMdl(mdl);
}

}  // namespace drivers::common
