/*
 * Reads the sub-keys of one registry key into records and offers them as a full list, filtered by
 * type, looked up by type and location, or formatted as a line of text. The filter and the lookup
 * both start from a fresh read of the registry, so no state is shared and results follow its
 * current contents. A value that is missing or unusable leaves its field empty instead of dropping
 * the device, and the later steps decide what that means.
 */
#include "applet/present_devices.h"

#include <algorithm>
#include <cstdio>

#include "registry/win32_registry.h"
#include "vorq/config_store/device_types.h"

namespace applet {
namespace {

constexpr char kPresentPath[] = "System\\CurrentControlSet\\Services\\Vorq_Present_Devices";
constexpr DWORD kMaxSubKeys = 1000;
constexpr DWORD kMaxNameLength = 127;

std::optional<std::uint32_t> dwordValue(HKEY key, const char* name) {
  DWORD type = 0;
  DWORD value = 0;
  DWORD size = sizeof value;
  if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS)
    return std::nullopt;
  // The value must be a REG_DWORD; a longer one already fails in the query, because size offers
  // only four bytes.
  if (type != REG_DWORD || size > sizeof value) return std::nullopt;
  return value;
}

bool isBoardType(std::int32_t type) {
  return (type >= 17 && type <= 22) || vorq::config_store::isVyxthermCode(type);
}

}  // namespace

std::vector<PresentDevice> readPresentDevices() {
  std::vector<PresentDevice> devices;
  HKEY root = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kPresentPath, 0, KEY_READ, &root) != ERROR_SUCCESS) return devices;
  for (DWORD index = 0; index < kMaxSubKeys; ++index) {
    char name[kMaxNameLength + 1];
    DWORD length = sizeof name;
    // A failure here ends the walk, be it the end of the list or a name over 127 characters, while
    // a key that does not open is just skipped.
    if (RegEnumKeyExA(root, index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, name, 0, KEY_READ, &key) != ERROR_SUCCESS) continue;
    PresentDevice device;
    device.keyName.assign(name, length);
    if (auto type = dwordValue(key, "DeviceType")) device.deviceType = static_cast<std::int32_t>(*type);
    if (auto location = dwordValue(key, "Location")) device.location = static_cast<std::int32_t>(*location);
    device.serialNumber = dwordValue(key, "SerialNumber");
    // A missing protocol reads as 400, which the formatter shows without "cPCI", since it tests
    // for 500 alone.
    device.protocol = static_cast<std::int32_t>(dwordValue(key, "Protocol").value_or(400));
    RegCloseKey(key);
    devices.push_back(std::move(device));
  }
  RegCloseKey(root);
  return devices;
}

std::vector<PresentDevice> presentDevicesOfTypes(std::span<const std::int32_t> types) {
  std::vector<PresentDevice> matching;
  for (PresentDevice& device : readPresentDevices()) {
    if (device.deviceType && std::ranges::find(types, *device.deviceType) != types.end())
      matching.push_back(std::move(device));
  }
  return matching;
}

std::optional<PresentDevice> findPresentDeviceByLocation(std::int32_t type, std::int32_t location) {
  for (PresentDevice& device : readPresentDevices()) {
    // An empty optional never equals a number, so a device without a type or location cannot
    // match, even when 0 is sought.
    if (device.deviceType == type && device.location == location) return std::move(device);
  }
  return std::nullopt;
}

std::string formatPresentDevice(const PresentDevice& device, std::size_t length) {
  char text[256];
  // The type is tested first, so the model number below is asked for board types only.
  if (!device.deviceType || !isBoardType(*device.deviceType)) {
    std::snprintf(text, sizeof text, "%s - unknown device type", device.keyName.c_str());
  } else if (!device.location || !device.serialNumber) {
    std::snprintf(text, sizeof text, "%s - invalid device info", device.keyName.c_str());
  } else {
    // The location packs the bus above the low 16 bits, which hold the slot: 0x00020005 prints as
    // "Bus 2, Slot 5".
    std::snprintf(text, sizeof text, "Bus %d, Slot %d, S/N %u*, Model %d %s", *device.location >> 16,
                  *device.location & 0xFFFF, *device.serialNumber,
                  vorq::config_store::ostraneModelNumber(*device.deviceType), device.protocol == 500 ? "cPCI" : "");
  }
  std::string line(text);
  // The shortest limit wins: a line of 60 characters with length 40 is cut to 40, and length 0
  // gives an empty line.
  line.resize(std::min({line.size(), std::size_t{127}, length}));
  return line;
}

}  // namespace applet
