// The store that matches a simulated machine: one device key per simulated
// device, so the toolkit finds its devices with no set-up.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <variant>

#include "vorq/config_store/store_result.h"

namespace vorq::config_store {

// One value of the device key, by its name in value_names.h: a number for a
// REG_DWORD value, a text for a REG_SZ one.
struct SimulatedSetting {
  std::string_view value;
  std::variant<std::int32_t, std::string_view> data;
};

// The device's family follows from its code; the rest starts from the
// family's defaults, attached to the computer.
struct SimulatedDevice {
  std::int32_t code;
  int slot;
  std::string_view aliasName;
  std::span<const SimulatedSetting> settings;
};

// The devices of the built-in default machine.
std::span<const SimulatedDevice> defaultSimulatedDevices();

// Checks every row (known code, free slot, valid and unique AliasName, known
// settings of the right kind), then replaces every device key of the store
// with the rows. Nothing is changed when a row is refused.
StoreResult writeSimulatedMachineStore(std::span<const SimulatedDevice> devices = defaultSimulatedDevices());

// The first use on a computer whose store was never written (its root key
// does not exist): writes the default machine's store. A store that exists,
// even one emptied by the configuration tool, is left alone.
StoreResult ensureSimulatedMachineStore();

}  // namespace vorq::config_store
