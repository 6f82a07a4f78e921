// The user's own folders as the XDG base-directory rules place them.
#pragma once

#include <filesystem>

namespace kernel {

// $XDG_CACHE_HOME when it is an absolute path, else ~/.cache; empty without
// a home.
std::filesystem::path CacheHome();
// $XDG_CONFIG_HOME when set, else ~/.config; .config in the working folder
// without a home.
std::filesystem::path ConfigHome();

}  // namespace kernel
