#include "drivers/common/vxd/vxd_client_event.h"

#include "vmm/events.h"
#include "vmm/virtual_machines.h"

namespace drivers::common {

void vxdSignalClientEvent(vmm::Ring0Event event) {
  if (event == 0) return;
  vmm::CallPriorityVmEvent(vmm::kHighPriorityDeviceBoost, vmm::SystemVmHandle(),
                           [event] { vmm::Vwin32SetWin32Event(event); });
}

}  // namespace drivers::common
