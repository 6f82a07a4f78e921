// The PELMR2K driver module: registers the entry under its service name.
#include "drivers/portable/pelmora2000/driver.h"

KERNEL_DRIVER_ENTRY(drivers::portable::pelmora2000::kServiceName,
                    drivers::portable::pelmora2000::Pelmora2000DriverEntry);
