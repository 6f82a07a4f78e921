// The user's own folders as the XDG base-directory rules place them, with
// the variable that placed each (for the checks of ownership/state_path.h
// and their messages).
#pragma once

#include <filesystem>

#include "ownership/state_path.h"

namespace kernel {

// The XDG rule for one base folder: $variable when it is an absolute path
// (a relative value is invalid and ignored), else the folder under an
// absolute HOME; an empty path when neither.
ownership::StatePath XdgBaseFolder(const char* variable, const std::filesystem::path& underHome);

// $XDG_CACHE_HOME, else ~/.cache; an empty path without a home.
ownership::StatePath CacheHome();
// $XDG_CONFIG_HOME, else ~/.config; .config in the working folder without a
// home (which the checks refuse as not absolute).
ownership::StatePath ConfigHome();

}  // namespace kernel
