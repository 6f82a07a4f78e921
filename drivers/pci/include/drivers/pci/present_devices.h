// The present-device list: one registry key per listed board under
// HKLM\SYSTEM\CurrentControlSet\Services\Vorq_Present_Devices, read by the
// configuration applet to offer the boards found.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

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
// A board to list: its list index and its table entry.
struct ListedBoard {
  std::uint32_t index = 0;
  BoardEntry entry;
};
// Brings the list to exactly these boards, each key holding AliasName,
// DeviceType, Location, SerialNumber and Protocol. Another process's driver
// reads the same list and may rewrite it at any time, so nothing is removed
// first: a key that already holds its values is left alone, one that differs
// is written over in place, one whose values cannot be written is deleted
// (that board is not listed), and "Ostrne2K…" keys of no listed board,
// whatever their number, go last. Returns how many boards are listed.
std::uint32_t publishPresentDevices(const std::vector<ListedBoard>& boards);

}  // namespace drivers::pci
