#include "vmm/virtual_machines.h"

#include <atomic>

#include "current_vm.h"

namespace vmm {
namespace {

// Handles look like the manager's control-block addresses: never 0, the
// system VM's first.
constexpr VmHandle kSystemVm = 0xC1000000;
constexpr VmHandle kHandleStep = 0x1000;

std::atomic<VmHandle> nextOtherVm{kSystemVm + kHandleStep};
thread_local VmHandle currentVm = kSystemVm;

}  // namespace

VmHandle SystemVmHandle() { return kSystemVm; }
VmHandle CurrentVmHandle() { return currentVm; }
bool IsSystemVm(VmHandle vm) { return vm == kSystemVm; }

VmHandle detail::SwapCurrentVm(VmHandle vm) {
  const VmHandle previous = currentVm;
  currentVm = vm;
  return previous;
}

ScopedOtherVm::ScopedOtherVm() : handle_(nextOtherVm.fetch_add(kHandleStep)), previous_(currentVm) {
  currentVm = handle_;
}

ScopedOtherVm::~ScopedOtherVm() { currentVm = previous_; }

}  // namespace vmm
