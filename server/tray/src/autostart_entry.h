// "Run on startup" as the desktop does it: an XDG autostart entry in the
// user's configuration folder. The entry also keeps the user's choice: a
// launcher switched off stays in the folder with Hidden=true, so a later
// start can tell "switched off" from "never set".
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace launcher {

// $XDG_CONFIG_HOME/autostart/quendo-tivorne.desktop (~/.config when unset).
std::filesystem::path DefaultAutostartFile();

// The choice the entry records: true when the launcher runs at logon,
// nullopt when there is no entry yet.
std::optional<bool> ReadAutostartChoice(const std::filesystem::path& file);

// Writes the entry for `program`, on or off; false when it cannot be written.
bool WriteAutostartEntry(const std::filesystem::path& file, const std::string& program, bool runAtLogon);

}  // namespace launcher
