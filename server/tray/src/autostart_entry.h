// "Run on startup" as the desktop does it: an XDG autostart entry in the
// user's configuration folder. The entry also keeps the user's choice: a
// launcher switched off stays in the folder with Hidden=true, so a later
// start can tell "switched off" from "never set". The entry is read and
// written only when the autostart folder, and every folder on its way, is
// the user's alone (ownership/state_path.h), and only through that folder as
// checked: another user who may write in it could plant an entry with the
// choice switched off, or a link through which the entry would overwrite
// another of the user's files.
#pragma once

#include <optional>
#include <string>

#include "ownership/state_path.h"

namespace launcher {

// The entry autostart/quendo-tivorne.desktop in the configuration folder
// `configHome` (its variable kept for messages).
ownership::StatePath AutostartEntry(ownership::StatePath configHome);

// $XDG_CONFIG_HOME/autostart/quendo-tivorne.desktop (~/.config when unset).
ownership::StatePath DefaultAutostartEntry();

// The choice the entry records: true when the launcher runs at logon,
// nullopt when there is no entry yet, or none that the user's alone.
std::optional<bool> ReadAutostartChoice(const ownership::StatePath& entry);

// Writes the entry for `program`, on or off: made anew beside it, never
// through a link, then renamed over it. Empty when written, else why not
// (naming the variable and the folder when the way is not the user's alone).
std::string WriteAutostartEntry(const ownership::StatePath& entry, const std::string& program, bool runAtLogon);

}  // namespace launcher
