// The portable-unit VxDs: each family's engine on the one VxD unit shell,
// with what its VxD does differently as data.
#pragma once

#include "drivers/common/vxd/vxd_unit_shell.h"

namespace drivers::portable {

// TRMLUX0-3: requests only from the system VM; the caller's event is set
// at the end of a transfer.
const common::VxdUnitFamily& tremoluxVxd();
// PELMR2K0-3: an online flag gates the requests, the load is logged and the
// VxD drives the device node it is loaded for.
const common::VxdUnitFamily& pelmora2000Vxd();

}  // namespace drivers::portable
