// The start and stop conditions a /2000-series device offers on its counter
// channels and its digital ports, in the order the channels add them.
#pragma once

#include <array>

#include "quendo/conditions.h"

namespace quendo {

inline constexpr std::array<LONG, 10> kSeries2000DigitalStops{
    sptLevelAbove,    sptLevelBelow,       sptEdgeRising,       sptEdgeFalling,      sptWindowInside,
    sptWindowOutside, sptDigitalPatternEQ, sptDigitalPatternNE, sptDigitalPatternLT, sptDigitalPatternGT};
inline constexpr std::array<LONG, 10> kSeries2000DigitalStarts{
    sttLevelBelow,    sttLevelAbove,       sttEdgeRising,       sttEdgeFalling,      sttWindowInside,
    sttWindowOutside, sttDigitalPatternEQ, sttDigitalPatternNE, sttDigitalPatternGT, sttDigitalPatternLT};

}  // namespace quendo
