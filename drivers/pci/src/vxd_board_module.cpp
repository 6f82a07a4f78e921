// One build of the board VxD: the build sets VXD_INSTANCE (0 to 3) and
// VXD_NAME ("VYX2K" followed by the digit).
#include "drivers/pci/vxd_board.h"

namespace {

std::uint32_t control(vmm::ControlMessage message, const vmm::ControlArgs& args) {
  return drivers::pci::boardVxdControl(VXD_INSTANCE, message, args);
}

}  // namespace

VMM_VXD(VXD_NAME, control)
