#include "applet/machine.h"

#include "kernel/pnp.h"
#include "kernel/service.h"
#include "sim/machine.h"

namespace applet {

bool ensureMachine(std::string* error) {
  if (sim::startMachine(error) == nullptr) return false;
  // The system loads the Plug and Play driver of every device it found (a
  // PC card's); the service manager does not manage those.
  for (const kernel::PlugAndPlayDevice& device : kernel::PlugAndPlayDevices()) {
    const NTSTATUS status = kernel::EnsureDriverRunning(device.service);
    if (!NT_SUCCESS(status)) {
      if (error) *error = "the driver " + device.service + " of " + device.deviceId + " did not start";
      return false;
    }
  }
  return true;
}

}  // namespace applet
