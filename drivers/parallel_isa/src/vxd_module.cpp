// One build of a VxD: the build sets VXD_ROW (the driver's row), VXD_INSTANCE
// (0 to 3) and VXD_NAME.
#include "drivers/parallel_isa/vxd_shell.h"

namespace {

std::uint32_t control(vmm::ControlMessage message, const vmm::ControlArgs& args) {
  return drivers::parallel_isa::vxdControl(drivers::parallel_isa::VXD_ROW, VXD_INSTANCE, message, args);
}

}  // namespace

VMM_VXD(VXD_NAME, control)
