// The present-device list: one registry key per listed board under
// HKLM\SYSTEM\CurrentControlSet\Services\Vorq_Present_Devices, read by the
// configuration applet to offer the boards found.
#pragma once

#include <cstdint>
#include <string>

#include "drivers/pci/board_table.h"
#include "kernel/ntstatus.h"

namespace drivers::pci {

inline constexpr char16_t kPresentDevicesRoot[] =
    u"\\Registry\\Machine\\System\\CurrentControlSet\\Services\\Vorq_Present_Devices";

// "Ostrne2K" + n and "Ostrane2K" + n, n in decimal.
std::u16string presentDeviceKeyName(std::uint32_t index);
std::u16string presentDeviceAliasName(std::uint32_t index);

// Creates (or opens) the root key.
bool createPresentDevicesKey();
// Deletes every "Ostrne2K…" key under the root, whatever its number, so no
// stale entry survives a gap in the numbering. Returns how many went.
std::uint32_t removePresentDevices();
// Creates key `index` and writes AliasName, DeviceType, Location,
// SerialNumber and Protocol; on any failure deletes the key and answers false.
bool updateRegistry(const BoardEntry& board, std::uint32_t index);

}  // namespace drivers::pci
