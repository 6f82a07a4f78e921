// A board's hardware start that the NT driver, the finder and the board VxD
// share: both windows mapped from the configuration copy, the bridge's
// serial EEPROM checked, the FPGA loaded and the latency timer set.
#pragma once

#include "drivers/pci/board_context.h"
#include "kernel/ntstatus.h"

namespace drivers::pci {

// Copies the configuration space and maps both memory windows;
// STATUS_DEVICE_DOES_NOT_EXIST when a window is missing or not mappable.
NTSTATUS mapWindows(BoardDeviceContext& board);
void unmapWindows(BoardDeviceContext& board);

// Windows, EEPROM check, FPGA load; the latency timer is set whatever the
// load gave. The first failure's status.
NTSTATUS startBoardHardware(BoardDeviceContext& board);

}  // namespace drivers::pci
