// The KELTHN driver module: registers the entry under its service name.
#include "drivers/parallel_isa/drivers.h"

KERNEL_DRIVER_ENTRY(drivers::parallel_isa::kKelthornService, drivers::parallel_isa::KelthornDriverEntry);
