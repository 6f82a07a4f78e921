// The scan-list utility library as the grid control uses it: loaded by name
// through the system's library search, each export bound by its name at its
// first use. A library or export that cannot be found fails the command that
// needed it, not the control.
#pragma once

#include <cstdint>

#include "com/unknown.h"

namespace lumetra {

std::int32_t CallGetAbsNumber(IUnknown* scanList, std::int32_t item);
void CallSortScanList(IUnknown* scanList);
std::int32_t CallAutoRangeItems(IUnknown* scanList, float rate, std::int32_t timeMs);
std::int32_t CallAutoRangeItem(IUnknown* scanList, float rate, std::int32_t timeMs, std::int32_t item);

}  // namespace lumetra
