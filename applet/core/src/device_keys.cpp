/*
 * Builds the list of device key paths from the family table, then adds the paths with the older
 * prefix, and tests a single path by trying to open it.
 */
#include "applet/device_keys.h"

#include "registry/win32_registry.h"
#include "vorq/config_store/families.h"
#include "vorq/config_store/value_names.h"

namespace applet {

std::vector<std::string> installerDeviceKeyPaths() {
  using namespace vorq::config_store;
  std::vector<std::string> paths;
  for (const FamilyInfo& family : families()) {
    for (int slot = 0; slot < kSlotsPerFamily; ++slot) paths.push_back(deviceKeyPath(family.family, slot));
  }
  for (int slot = 0; slot < kSlotsPerFamily; ++slot)
    paths.push_back(std::string(kRootPath) + "\\Tqm25_" + std::to_string(slot));
  return paths;
}

bool keyExists(const std::string& path) {
  HKEY key = nullptr;
  // Any failure to open counts as absent, refused access included.
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

}  // namespace applet
