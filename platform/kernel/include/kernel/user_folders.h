// The user's own folders as the XDG base-directory rules place them.
#pragma once

#include <filesystem>

namespace kernel {

// The XDG rule for one base folder: $variable when it is an absolute path
// (a relative value is invalid and ignored), else the folder under an
// absolute HOME; empty when neither.
std::filesystem::path XdgBaseFolder(const char* variable, const std::filesystem::path& underHome);

// $XDG_CACHE_HOME, else ~/.cache; empty without a home.
std::filesystem::path CacheHome();
// $XDG_CONFIG_HOME, else ~/.config; .config in the working folder without a
// home.
std::filesystem::path ConfigHome();

}  // namespace kernel
