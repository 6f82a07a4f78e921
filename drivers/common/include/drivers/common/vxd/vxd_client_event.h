// The client's end-of-transfer event of the 9x drivers: a program passes the
// ring-0 handle of its event with ADC_START and the VxD sets it when a step
// ends or the transfer stops.
#pragma once

#include "vmm/vwin32.h"

namespace drivers::common {

// Queues a priority event on the system VM (boosted as a high-priority
// device, never timed out) that sets `event` through the Win32 support
// device. A handle of 0 names no event and queues nothing.
void vxdSignalClientEvent(vmm::Ring0Event event);

}  // namespace drivers::common
