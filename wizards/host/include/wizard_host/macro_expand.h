// Expansion of the host's template macros: every $$NAME$$ is replaced by the
// dictionary's text; lines starting "$$//" are template comments and go.
#pragma once

#include <string>
#include <string_view>
#include "wizard_host/custom_app_wiz.h"
#include "wizard_host/result.h"

namespace qvnwiz {

// Fails on a macro the dictionary lacks.
Result<std::string> ExpandMacros(std::string_view text, const MacroDictionary& macros);

}  // namespace qvnwiz
