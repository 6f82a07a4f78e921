// Which kinds of analog input the auto-range gives a range: each by the rule
// of range_choice.h over the channel's ranges (on a Pxm8, those its
// attenuation jumper allows: the jumper is a switch on the card, so the
// auto-range never moves it); every other kind keeps its range.
#pragma once

#include <optional>
#include <span>

#include "com/com_ptr.h"
#include "com/guid.h"
#include "quendo/enums.h"
#include "quendo/scan_list.h"

namespace scanlist_util {

struct RangeKind {
  AnalogInputType type;
  IID channelInterface;  // what a channel of this kind must answer
};

// The kinds handled, one row each.
std::span<const RangeKind> RangeKinds();
// The row of `type`; none for a kind whose range is left alone.
std::optional<RangeKind> FindRangeKind(AnalogInputType type);

// Results of SelectItemRange.
inline constexpr LONG kRangeSelected = 0;  // also: a kind that keeps its range
inline constexpr LONG kRangeFailed = 4;    // a model call failed; its box has been shown
inline constexpr LONG kNotAnInputChannel = 5;

// Gives the entry at `position` (from 1) of `scanList` the range that its
// measured minimum and maximum call for.
LONG SelectItemRange(const CComPtr<IScanList>& scanList, LONG position, float minimum, float maximum);

}  // namespace scanlist_util
