// A dynamically loaded VxD in this host. A VxD module registers its name and
// control procedure when it is loaded (VMM_VXD); the host then loads it by
// name as it starts any driver, and the manager sends it the control
// messages: dynamic initialisation when it loads (an answer other than
// success fails the load), Win32 device control for the requests of every
// handle opened on "\\.\NAME" (code 0 on open, -1 on close), dynamic exit
// when it is unloaded. Under the NT personality a VxD does not load.
#pragma once

#include <cstdint>

#include "vmm/config_manager.h"
#include "vmm/control.h"

namespace vmm {

// PnP_New_DevNode's load type when the VxD was loaded as the node's device
// loader.
inline constexpr std::uint32_t kLoadAsDevLoader = 1;

// What comes with a message: the DIOC block for Win32 device control; the
// new node and the load type for PnP_New_DevNode.
struct ControlArgs {
  DiocParams* dioc = nullptr;
  DevNode devNode = 0;
  std::uint32_t loadType = 0;
};

using ControlProc = std::uint32_t (*)(ControlMessage message, const ControlArgs& args);

// Makes a VxD known under its name (matched without regard to case); a
// second registration of a name replaces the first.
void RegisterVxd(const char* name, ControlProc control);

// Sends a message to a loaded VxD, as the Configuration Manager sends
// PnP_New_DevNode; kVxdFailure when no VxD of that name is loaded.
std::uint32_t SendControlMessage(const char* name, ControlMessage message, const ControlArgs& args);

}  // namespace vmm

#define VMM_VXD_CONCAT2(a, b) a##b
#define VMM_VXD_CONCAT(a, b) VMM_VXD_CONCAT2(a, b)
// In one source file of a VxD module: VMM_VXD("VYX2K0", control);
#define VMM_VXD(name, control)                                                                                    \
  namespace {                                                                                                     \
  [[maybe_unused]] const bool VMM_VXD_CONCAT(vmmVxdRegistered, __LINE__) = (::vmm::RegisterVxd(name, control), true); \
  }
