// The texts of the property sheets in the string table: sheet captions and
// the prompts of the common pages.
#pragma once

#include "wintypes/wintypes.h"

namespace explorer::sheets {

inline constexpr UINT kNewValuePrompt = 57411;      // "Enter new value"
inline constexpr UINT kSelectRangePrompt = 57441;   // "Select Range:"
inline constexpr UINT kUnitsPrompt = 57442;         // "Units:"
inline constexpr UINT kSelectStopPrompt = 57443;    // "Select Stop Event:"
inline constexpr UINT kSelectStartPrompt = 57444;   // "Select Start Event:"
inline constexpr UINT kChannelNamePrompt = 57445;   // "Enter Channel Name:"

// Adds the sheets' texts to the string table (once; later calls do nothing).
void AddSheetStrings();

}  // namespace explorer::sheets
