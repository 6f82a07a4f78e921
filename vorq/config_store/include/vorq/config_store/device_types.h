// The small-integer device-type codes that the store, the hardware API
// library and the applet share, and the seven families whose keys hold them.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace vorq::config_store {

// In the order the store is loaded and searched.
enum class Family : std::uint8_t { Pelmr, Pelmr2k, Ostrne, Ostrne2K, Trmlux, Kelthn, VyxPCC };
inline constexpr int kFamilyCount = 7;

enum class DeviceKind : std::uint8_t {
  ParallelPortUnit,
  IsaBoard,
  PcCard,
  TemperatureUnit,    // Kelthorn
  PciBoard,
  ExpansionUnit,      // Tqm40, Tqm41
  NetworkUnit,
  StoredNetworkUnit,  // 31: how a Tqm25 is written
  TemperatureBoard,   // Vyxtherm: a PCI board to the driver
};

struct DeviceTypeInfo {
  std::int32_t code;
  std::string_view modelName;  // the text the applet lists
  Family family;
  DeviceKind kind;
  std::int32_t storedCode;  // what the key's DeviceType holds
};

// Marks a unit reached over the network; the store keeps the code without it.
inline constexpr std::int32_t kNetworkBit = 0x1000;

// Every code in use, in code order. Codes 14, 15 and 24 to 28 are not used.
std::span<const DeviceTypeInfo> deviceTypes();
// Null for an unused or unknown code.
const DeviceTypeInfo* findDeviceType(std::int32_t code);

// 4119, 4126 and 4127.
bool isNetworkUnitCode(std::int32_t code);
// 256, 512, 1024 and 2048.
bool isVyxthermCode(std::int32_t code);
// The model number of an Ostrane/2000 board (codes 17 to 22).
constexpr std::int32_t ostraneModelNumber(std::int32_t code) { return code + 1983; }

}  // namespace vorq::config_store
