#include "applet/machine.h"

#include "kernel/os_family.h"
#include "kernel/pnp.h"
#include "kernel/service.h"
#include "sim/machine.h"
#include "vmm/config_manager.h"

namespace applet {
namespace {

constexpr char kPciBoardFinder[] = "VYXSEEK";

}  // namespace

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
  if (kernel::CurrentOsFamily() == kernel::OsFamily::Windows9x) {
    // A 9x system loads the PCI board finder as its boards' device loader
    // when it starts; the present-device list the board page offers exists
    // only while the finder is loaded.
    if (const NTSTATUS status = kernel::EnsureDriverRunning(kPciBoardFinder); !NT_SUCCESS(status)) {
      if (error) *error = std::string("the PCI board finder ") + kPciBoardFinder + " did not load";
      return false;
    }
    // Its Configuration Manager keeps its device nodes, the cards' among
    // them, in its dynamic data.
    vmm::CmPublishDynamicData();
  }
  return true;
}

}  // namespace applet
