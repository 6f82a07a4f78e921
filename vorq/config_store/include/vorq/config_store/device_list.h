// Reading the configured devices without changing the store: what the
// hardware API library needs to list devices and open one by its AliasName.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vorq/config_store/device_record.h"
#include "vorq/config_store/device_types.h"

namespace vorq::config_store {

// Why a key was not taken as it stands.
struct LoadProblem {
  std::string key;      // e.g. "Pelmr2k3"
  std::string message;  // e.g. "AliasName is longer than 63 characters"
  bool keySkipped;      // true: not a device; false: a value fell back to its default
};

struct ConfiguredDevice {
  Family family;
  int slot;
  DeviceRecord record;  // IsNew false; deviceType as loaded (network units with kNetworkBit)
};

struct DeviceList {
  std::vector<ConfiguredDevice> devices;  // family by family in load order, slot by slot
  std::vector<LoadProblem> problems;
};

// Every key that is a device: it opens, holds the values its family needs,
// well formed, and a code its family keeps. Absent optional values take
// their defaults; nothing is written.
DeviceList readConfiguredDevices();

// The device whose AliasName equals the name exactly.
std::optional<ConfiguredDevice> findConfiguredDevice(std::string_view aliasName);

}  // namespace vorq::config_store
