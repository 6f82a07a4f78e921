// The VYXSEEK module: registers the finder VxD under its name.
#include "drivers/pci/vxd_finder.h"

VMM_VXD(drivers::pci::kFinderVxdName, drivers::pci::finderVxdControl)
