#include "vorq/config_store/device_list.h"

#include "key_io.h"
#include "registry/database.h"
#include "vorq/config_store/families.h"

namespace vorq::config_store {

namespace detail {

DeviceList readAllDeviceKeys(registry::Store& store, bool restore) {
  DeviceList list;
  registry::KeyId root = 0;
  if (!openRoot(store, &root, &list.problems) || root == 0) return list;
  for (const FamilyInfo& family : families()) {
    for (int slot = 0; slot < kSlotsPerFamily; ++slot) {
      KeyRead read = readDeviceKey(store, root, family.family, slot, restore);
      list.problems.insert(list.problems.end(), read.problems.begin(), read.problems.end());
      if (read.state == KeyRead::State::Device) list.devices.push_back({family.family, slot, std::move(read.record)});
    }
  }
  return list;
}

}  // namespace detail

DeviceList readConfiguredDevices() { return detail::readAllDeviceKeys(*registry::CurrentStore(), false); }

std::optional<ConfiguredDevice> findConfiguredDevice(std::string_view aliasName) {
  for (ConfiguredDevice& device : readConfiguredDevices().devices) {
    if (device.record.aliasName == aliasName) return std::move(device);
  }
  return std::nullopt;
}

}  // namespace vorq::config_store
