// The project name a developer gives the host, and the host's own macros
// derived from it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "wizard_host/custom_app_wiz.h"

namespace qvnwiz {

inline constexpr std::size_t kMaxProjectName = 64;

// Why the name cannot name a project, or nothing when it can. The name
// becomes a folder, file names and identifiers: a letter or '_' first,
// then letters, digits and '_', at most kMaxProjectName characters.
std::optional<std::string> ProjectNameError(std::string_view name);

// $$root$$ (the name), $$Root$$ (first letter upper case), $$ROOT$$ (upper
// case) and $$SAFE_ROOT$$ (upper case, usable in identifiers).
MacroDictionary HostMacros(std::string_view name);

}  // namespace qvnwiz
