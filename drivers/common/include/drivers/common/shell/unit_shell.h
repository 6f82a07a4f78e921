// The NT shell of the portable-unit drivers: driver entry (one device per
// configured unit among 32 unit keys), one opener per unit, the port or
// network transport held while open, and every command request handed to
// the family's engine. A family module's entry is one call:
//
//   NTSTATUS DriverEntry(DRIVER_OBJECT* driver, UNICODE_STRING*) {
//     return drivers::common::UnitShellDriverEntry(driver, kTremoluxFamily);
//   }
//   KERNEL_DRIVER_ENTRY("TRMLUX", DriverEntry);
#pragma once

#include <cstdint>
#include <string>

#include "drivers/common/shell/unit_family.h"
#include "kernel/device.h"

namespace drivers::common {

inline constexpr std::uint32_t kMaxUnits = 32;
// The port driver gets this long to give the unit its parallel port.
inline constexpr std::uint32_t kPortAllocateTimeoutMs = 1000;

// Creates a device for each unit key whose "Protocol" is 1 to 7 and
// installs the handlers; STATUS_NO_SUCH_DEVICE when no unit came up.
NTSTATUS UnitShellDriverEntry(DRIVER_OBJECT* driver, const UnitFamily& family);

// Names of unit n: "vorq\TRMLUX0", "\Device\Tremolux0", "\DosDevices\TRMLUX0";
// and of the system's parallel port n: "\Device\ParallelPort0".
std::string unitKeyPath(const UnitFamily& family, std::uint32_t unit);
std::u16string unitDeviceName(const UnitFamily& family, std::uint32_t unit);
std::u16string unitLinkName(const UnitFamily& family, std::uint32_t unit);
std::u16string parallelPortDeviceName(std::uint32_t port);

}  // namespace drivers::common
