// The OSTRNE2K driver module: registers the entry under its service name.
#include "drivers/pci/driver.h"

KERNEL_DRIVER_ENTRY(drivers::pci::kServiceName, drivers::pci::OstraneDriverEntry);
