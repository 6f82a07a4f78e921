// Where a Windows 9x system enumerates a printer port: its hardware key,
// "BIOS\*PNP0400\<controller number>". The simulated machine writes the
// port's "Enum\" key under that name and the Configuration Manager names the
// port's device node by it ("HardWareKey"), so the two must agree.
#pragma once

#include <string>

#include "kernel/nt_types.h"

namespace kernel {

inline constexpr const char* kPrinterPortEnumerator = "BIOS";
inline constexpr const char* kPrinterPortDeviceId = "*PNP0400";

inline std::string PrinterPortHardwareKey(ULONG controllerNumber) {
  return std::string(kPrinterPortEnumerator) + "\\" + kPrinterPortDeviceId + "\\" + std::to_string(controllerNumber);
}

}  // namespace kernel
