// The views' entries of the explorer's string table.
#pragma once

#include "wintypes/wintypes.h"

namespace explorer {

inline constexpr UINT IDS_EMPTY_SCANLIST = 57355;  // "Empty ScanList!"

// Adds them; adding them again changes nothing.
void AddViewStrings();

}  // namespace explorer
