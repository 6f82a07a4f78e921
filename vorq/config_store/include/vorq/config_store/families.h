// The seven families of device keys: one row each, with the key name, the
// way a device of the family is written and the record a new device starts
// from.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "vorq/config_store/device_record.h"
#include "vorq/config_store/device_types.h"

namespace vorq::config_store {

// Each family keeps its devices in slots 0 to 31, key "<name><slot>".
inline constexpr int kSlotsPerFamily = 32;

// Which values a device key holds and where they come from. A network unit
// is written as NetworkUnit whatever its family's layout.
enum class WriteLayout : std::uint8_t { PcCard, NetworkUnit, Unit, Kelthorn, Board };
inline constexpr int kWriteLayoutCount = 5;

// The numbers a new device of the family starts from; its texts are empty.
struct RecordDefaults {
  std::int32_t deviceType;
  std::int32_t baseAddress;
  std::int32_t dmaChannel;
  std::int32_t interruptLevel;
  std::int32_t socket;
  std::int32_t protocol;
  std::int32_t vyxModel;
  std::int32_t driverInstance;
};

struct FamilyInfo {
  Family family;
  std::string_view name;  // also the key name before the slot number
  WriteLayout layout;
  RecordDefaults defaults;
  bool isUnit;            // a unit that may be, or hang on, a network unit
  bool isBoard;           // adding one changes the boards (reboot advised)
  bool rebootOnRemove;
  bool portFromSlot;      // a new device takes its slot as port and address
};

// In load order (the order of Family).
std::span<const FamilyInfo> families();
const FamilyInfo& familyInfo(Family family);

// "Ostrne2K3"; the registry matches it without regard to case.
std::string deviceKeyName(Family family, int slot);
// The key's path under HKEY_LOCAL_MACHINE.
std::string deviceKeyPath(Family family, int slot);

// A new device of the family before its code and names are set: IsNew, empty
// texts.
DeviceRecord defaultRecord(Family family);

// The family whose keys hold the code (Vyxtherm codes: Ostrne2K, network
// units: their unit's family); null for an unused or unknown code.
const FamilyInfo* familyOfCode(std::int32_t code);

}  // namespace vorq::config_store
