// Where the toolkit keeps its installation-wide GUI settings in the registry.
#pragma once

#include "registry/win32_registry.h"

namespace ui {

inline const HKEY kToolkitSettingsRoot = HKEY_LOCAL_MACHINE;
inline constexpr const char* kToolkitSettingsKey = "Software\\Zantro\\Quendo";
inline constexpr const char* kHelpRootValue = "HelpRoot";  // REG_SZ: a folder

}  // namespace ui
