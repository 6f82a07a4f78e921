// The scan-list utility library (libscanlist_util): auto-ranges the entries
// of a scan list by a short test acquisition, sorts a scan list by absolute
// channel number and tells the absolute channel number of one entry.
//
// Clients bind the four exports by these plain C names (dlsym) and call them
// on the thread, and in the apartment, that owns the scan list. The first
// argument of each is the scan list (any interface of it); the library keeps
// no state between calls. Every failure is shown in a message box through
// the service of message_box_service.h before the call returns.
#pragma once

#include <cstdint>

#include "com/unknown.h"

extern "C" {

// Auto-ranges every entry: 0 done, 2 the acquisition is active, 3 the
// argument is not a scan list, 4 a model call failed (after its box), -1 a
// model error reached the export itself. A rate of 0 means 1000 Hz; the time
// (milliseconds, 100 at least, 0 meaning 1000) sets the test's scan count
// (whole seconds x rate) and its time-out (twice the time).
std::int32_t AutoRangeItems(IUnknown* scanList, float rate, std::int32_t timeMs);
// The same for the entry at `position` (from 1; 0 means every entry; a
// negative position gives 4).
std::int32_t AutoRangeItem(IUnknown* scanList, float rate, std::int32_t timeMs, std::int32_t position);
// Rebuilds the scan list in ascending absolute channel number; always 0.
std::int32_t SortScanList(IUnknown* scanList);
// The absolute channel number of the entry at `position` (from 1): its place
// in the walk over every device's analog-input channels, then ports, then
// counter channels, counted from 1; -1 when the entry is not met in the walk;
// 0 after a model error.
std::int32_t GetAbsNumber(IUnknown* scanList, std::int32_t position);

}  // extern "C"

namespace scanlist_util {

// What a client binds by name.
using AutoRangeItemsFn = std::int32_t (*)(IUnknown*, float, std::int32_t);
using AutoRangeItemFn = std::int32_t (*)(IUnknown*, float, std::int32_t, std::int32_t);
using SortScanListFn = std::int32_t (*)(IUnknown*);
using GetAbsNumberFn = std::int32_t (*)(IUnknown*, std::int32_t);

inline constexpr const char* kLibraryName = "libscanlist_util.so";

// Results of the auto-range exports.
inline constexpr std::int32_t kAutoRangeDone = 0;
inline constexpr std::int32_t kAutoRangeActive = 2;
inline constexpr std::int32_t kAutoRangeNoScanList = 3;
inline constexpr std::int32_t kAutoRangeFailed = 4;
inline constexpr std::int32_t kAutoRangeComError = -1;

}  // namespace scanlist_util
