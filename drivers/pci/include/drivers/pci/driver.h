// The OSTRNE2K driver: its entry, and the names of a board's device.
#pragma once

#include <cstdint>
#include <string>

#include "kernel/driver.h"

namespace drivers::pci {

inline constexpr char kServiceName[] = "OSTRNE2K";

// Finds and lists the boards, starts each (device, windows, FPGA) and
// installs the request handlers.
NTSTATUS OstraneDriverEntry(DRIVER_OBJECT* driver, UNICODE_STRING* registryPath);

// "\Device\ostrane2K<n>" and "\DosDevices\ostrne2K<n>", n the board's index
// in the board table.
std::u16string boardDeviceName(std::uint32_t index);
std::u16string boardLinkName(std::uint32_t index);

}  // namespace drivers::pci
