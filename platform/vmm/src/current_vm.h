// Inside the manager: the calling thread enters a VM and returns the one
// it left (events run in the VM they were scheduled for).
#pragma once

#include "vmm/virtual_machines.h"

namespace vmm::detail {

VmHandle SwapCurrentVm(VmHandle vm);

}  // namespace vmm::detail
