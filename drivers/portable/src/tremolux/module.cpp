// The TRMLUX driver module: registers the entry under its service name.
#include "drivers/portable/tremolux/driver.h"

KERNEL_DRIVER_ENTRY(drivers::portable::tremolux::kServiceName, drivers::portable::tremolux::TremoluxDriverEntry);
