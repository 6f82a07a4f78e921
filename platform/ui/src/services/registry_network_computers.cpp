/*
 * Lists network computers from a multi-string registry value; no result there becomes an empty
 * list, not nullopt.
 */
#include "desktop_services.h"
#include "registry/reg_helpers.h"
#include "ui/services/toolkit_settings.h"

namespace ui {

std::optional<std::vector<std::string>> RegistryNetworkComputers::List() {
  return registry::ReadMultiSz(kToolkitSettingsRoot, kToolkitSettingsKey, kNetworkComputersValue)
      .value_or(std::vector<std::string>{});
}

}  // namespace ui
