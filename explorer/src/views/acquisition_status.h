// The texts the data view writes into the status bar for the state of the
// watched acquisition, by status kind (the completion statuses 0, 2 and 3,
// and the acquisition states 4 acquiring and 5 waiting for start).
#pragma once

#include <optional>
#include <string>

#include "wintypes/wintypes.h"

namespace explorer {

inline constexpr LONG kStatusCompleted = 0;
inline constexpr LONG kStatusSystemAbort = 2;
inline constexpr LONG kStatusUserAbort = 3;
inline constexpr LONG kStatusAcquiring = 4;
inline constexpr LONG kStatusWaitingForStart = 5;

// The text of a status kind; nullopt for a kind without one.
std::optional<std::string> StatusKindText(LONG kind);

// The scan-count control's text for `scans`.
std::string ScanCountText(LONG scans);

}  // namespace explorer
