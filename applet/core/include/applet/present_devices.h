// The boards the PCI-board driver found, as the applet reads its
// present-device list: HKEY_LOCAL_MACHINE
// "System\CurrentControlSet\Services\Vorq_Present_Devices", one sub-key per
// board.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace applet {

struct PresentDevice {
  std::string keyName;
  std::optional<std::int32_t> deviceType;
  std::optional<std::int32_t> location;  // bus << 16 | slot
  std::optional<std::uint32_t> serialNumber;
  std::int32_t protocol = 400;           // 500: compact PCI
};

// Every listed board, in enumeration order (at most 1000 sub-keys, names up
// to 127 characters). A value counts only as a REG_DWORD of at most 4 bytes.
std::vector<PresentDevice> readPresentDevices();

// The listed boards whose type is one of `types`.
std::vector<PresentDevice> presentDevicesOfTypes(std::span<const std::int32_t> types);

// The listed board of that type at that location.
std::optional<PresentDevice> findPresentDeviceByLocation(std::int32_t type, std::int32_t location);

// "Bus %d, Slot %d, S/N %u*, Model %d %s", "%s - invalid device info" or
// "%s - unknown device type", cut to `length` characters.
std::string formatPresentDevice(const PresentDevice& device, std::size_t length = 79);

}  // namespace applet
