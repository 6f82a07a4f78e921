// One command request to an open device's driver.
#pragma once

#include "driver_contract/command_codes.h"
#include "driver_contract/command_record.h"
#include "kernel/nt_types.h"
#include "vorq/vorq.h"

namespace vorq::api {

// Sends the record and takes the reply into it; answers the driver's error
// number, or VYX_ERROR_DRIVER_CALL when the host refused the request.
LONG sendCommand(HANDLE host, driver_contract::Command command, driver_contract::CommandRecord& record);

}  // namespace vorq::api
