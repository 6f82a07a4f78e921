// Virtual machines as a VxD tells them apart: the system VM, in which every
// Win32 program runs, and the others (MS-DOS sessions). Every thread of this
// host runs in the system VM unless it enters another one for a while, as a
// DOS session's request would.
#pragma once

#include <cstdint>

namespace vmm {

using VmHandle = std::uint32_t;

VmHandle SystemVmHandle();
// The VM the calling thread runs in.
VmHandle CurrentVmHandle();
bool IsSystemVm(VmHandle vm);

// Runs the calling thread in a VM other than the system VM for the object's
// life (a new handle each time).
class ScopedOtherVm {
 public:
  ScopedOtherVm();
  ~ScopedOtherVm();
  ScopedOtherVm(const ScopedOtherVm&) = delete;
  ScopedOtherVm& operator=(const ScopedOtherVm&) = delete;
  VmHandle handle() const { return handle_; }

 private:
  VmHandle handle_;
  VmHandle previous_;
};

}  // namespace vmm
