// One build of a portable-unit VxD: the build sets VXD_FAMILY (the family's
// accessor), VXD_INSTANCE (0 to 3) and VXD_NAME.
#include "drivers/portable/vxd_families.h"

namespace {

std::uint32_t control(vmm::ControlMessage message, const vmm::ControlArgs& args) {
  return drivers::common::vxdUnitControl(drivers::portable::VXD_FAMILY(), VXD_INSTANCE, message, args);
}

}  // namespace

VMM_VXD(VXD_NAME, control)
