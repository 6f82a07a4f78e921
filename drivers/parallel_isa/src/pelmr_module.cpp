// The PELMR driver module: registers the entry under its service name.
#include "drivers/parallel_isa/drivers.h"

KERNEL_DRIVER_ENTRY(drivers::parallel_isa::kPelmoraService, drivers::parallel_isa::PelmoraDriverEntry);
