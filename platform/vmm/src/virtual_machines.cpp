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
// Initial-exec, as the drivers' own per-thread words: a program may first
// load this library through a VxD module's dlopen, and a dynamic TLS block on
// a thread that outlives the call is one the leak checker's thread walk at
// exit trips over.
__attribute__((tls_model("initial-exec"))) thread_local VmHandle currentVm = kSystemVm;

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
