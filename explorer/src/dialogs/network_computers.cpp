/*
 * Joins two sources into one list: the names in the toolkit's settings first, in stored order,
 * then the configured computers not yet listed. An unreadable setting counts as empty, so nullopt
 * is never returned.
 */
#include "dialogs/network_computers.h"

#include <QString>

#include <algorithm>

#include "registry/reg_helpers.h"
#include "remote/settings.h"
#include "ui/services/toolkit_settings.h"

namespace explorer {

std::optional<std::vector<std::string>> RegistryNetworkComputers() {
  std::vector<std::string> names =
      registry::ReadMultiSz(ui::kToolkitSettingsRoot, ui::kToolkitSettingsKey, kNetworkComputersValue)
          .value_or(std::vector<std::string>{});
  // The computers configured for the remote-device server, named as the
  // network names them, each once.
  for (const std::string& configured : remote::ConfiguredComputers()) {
    // Compares bare names without regard to case, against the names added in earlier rounds too.
    const bool listed = std::any_of(names.begin(), names.end(), [&](const std::string& name) {
      return QString::fromStdString(remote::BareComputerName(name))
                 .compare(QString::fromStdString(configured), Qt::CaseInsensitive) == 0;
    });
    if (!listed) names.push_back("\\\\" + configured);
  }
  return names;
}

}  // namespace explorer
