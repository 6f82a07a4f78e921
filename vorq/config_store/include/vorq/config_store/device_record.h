// One device key as the applet holds it in memory.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vorq::config_store {

// Every text value of a device key holds at most this many characters.
inline constexpr std::size_t kMaxTextLength = 63;
// The parent of a device attached to the computer; no device may bear it.
inline constexpr std::string_view kComputer = "Computer";
inline constexpr std::string_view kDefaultIpAddress = "10.00.00.00";
inline constexpr std::string_view kDefaultSerialNum = "0";

// A default-constructed record is the blank record that stands for "no
// device". Fields mirror the key's values; see value_names.h for which value
// each one is written as.
struct DeviceRecord {
  std::int32_t deviceType = -1;  // -1: free slot; network units carry kNetworkBit
  std::int32_t baseAddress = 0;  // I/O base or PCI bus location (bus << 16 | slot)
  std::int32_t portIndex = 0;    // parallel-port or expansion-port index
  std::int32_t dmaChannel = 0;
  std::int32_t interruptLevel = 0;
  std::int32_t socket = 0;
  std::int32_t protocol = 0;
  std::string aliasName{kComputer};
  bool isNew = false;  // made by addDevice and not yet taken over by a page
  std::int32_t vyxModel = 0;
  std::int32_t driverInstance = 0;
  std::int32_t expPorts = 0;
  std::string parentAliasName;
  std::string serialNum;
  std::string ipAddress;
  std::int32_t ipAuto = 0;

  bool used() const { return deviceType != -1; }
  friend bool operator==(const DeviceRecord&, const DeviceRecord&) = default;
};

// Cuts a name to at most kMaxTextLength characters (and at a NUL), then
// drops trailing blanks, control characters and bytes outside 7-bit ASCII.
std::string trimDeviceName(std::string_view text);

// Why the record cannot be written as it is (a text too long or holding a
// NUL, an empty or reserved AliasName, expansion ports on a unit that is not
// a network unit or none on one that is); empty when it can.
std::string recordProblem(const DeviceRecord& record);

// The Vyxtherm code of a Vyxtherm board: an Ostrane/2000 record whose
// InterruptLevel holds one. A Vyxtherm code as DeviceType counts too.
std::optional<std::int32_t> vyxthermCodeOf(const DeviceRecord& record);

// ASCII case-insensitive equality, as the store compares device names.
bool sameDeviceName(std::string_view a, std::string_view b);

}  // namespace vorq::config_store
