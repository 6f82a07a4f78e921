#include "errors/kind_predicates.h"

#include <algorithm>
#include <array>

#include "quendo/enums.h"

namespace quendo {

namespace {

constexpr std::array kTqmModules{aiotTqm10, aiotTqm10H, aiotTqm14, aiotTqm15,
                                 aiotTqm16, aiotTqm10A, aiotTqm17, aiotTqm18};

struct PositionCount {
  LONG type;
  LONG positions;
};

constexpr std::array kPositionsPerBaseChannel = std::to_array<PositionCount>({
    {aiotPxm4, 8},  {aiotPxm16, 8}, {aiotPxm44, 8}, {aiotPxm7, 4},  {aiotPxm17, 4}, {aiotPxm18, 4},
    {aiotPxm45, 4}, {aiotPxm2, 4},  {aiotPxm5, 4},  {aiotPxm8, 2},  {aiotPxm9, 2},  {aiotPxm43, 2},
    {aiotPxm50, 2}, {aiotPxm51, 2},
});

constexpr std::array kPositionsPerBaseAddress = std::to_array<PositionCount>({
    {diotPxm25, 4},
    {diotPxm208, 2},
});

template <std::size_t N>
LONG Lookup(const std::array<PositionCount, N>& table, LONG type) {
  const auto found = std::ranges::find(table, type, &PositionCount::type);
  return found == table.end() ? 1 : found->positions;
}

}  // namespace

bool IsThermocoupleRange(LONG rangeType) noexcept { return rangeType >= rtTypeCJC && rangeType <= rtPxm9RTD; }

bool IsHardwareStartType(LONG startType) noexcept {
  return startType >= sttHWLevelAbove && startType <= sttHWEdgeFalling;
}

bool IsPxmExpansionType(LONG analogIOType) noexcept {
  return (analogIOType >= aiotPxm4 && analogIOType <= aiotPxm90) || analogIOType == aiotPxm2 ||
         analogIOType == aiotPxm5;
}

bool IsTqmModuleType(LONG analogIOType) noexcept {
  return std::ranges::find(kTqmModules, analogIOType) != kTqmModules.end();
}

LONG ModulePositionsPerBaseChannel(LONG analogIOType) noexcept {
  return IsTqmModuleType(analogIOType) ? 8 : Lookup(kPositionsPerBaseChannel, analogIOType);
}

LONG ModulePositionsPerBaseAddress(LONG digitalIOType) noexcept {
  return Lookup(kPositionsPerBaseAddress, digitalIOType);
}

}  // namespace quendo
