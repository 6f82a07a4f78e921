#include "conditions/condition_kinds.h"

#include <algorithm>

#include "quendo/conditions.h"
#include "quendo/enums.h"

namespace quendo {

namespace {

using P = ConditionProperty;
using A = ParameterAccess;

// The parameters as the kinds use them. Where a property sits differs by
// kind: a stop's level is in word 0, a start's level and every edge level in
// word 1 (word 0 holds the hysteresis).
constexpr ParameterRow kScanCount{P::ScanCount, u"ScanCount", 0, true, 100.0f, SetterCheck::NotNegative};
constexpr ParameterRow kStopLevel{P::Level, u"Level", 0, false, 0.0f, SetterCheck::None};
constexpr ParameterRow kLevel{P::Level, u"Level", 1, false, 0.0f, SetterCheck::None};
constexpr ParameterRow kHysteresis{P::Hysteresis, u"Hysteresis", 0, false, 0.1f, SetterCheck::None};
constexpr ParameterRow kHWHysteresis{P::Hysteresis, u"Hysteresis", 0, false, 0.0f, SetterCheck::Series2000Device};
constexpr ParameterRow kLevelHigh{P::LevelHigh, u"Level High", 0, false, 0.5f, SetterCheck::None};
constexpr ParameterRow kLevelLow{P::LevelLow, u"Level Low", 1, false, -0.5f, SetterCheck::None};
constexpr ParameterRow kPattern{P::Pattern, u"Pattern", 0, true, 255.0f, SetterCheck::None};
constexpr ParameterRow kMask{P::Mask, u"Mask", 1, true, 255.0f, SetterCheck::None};
constexpr ParameterRow kNone{};

// clang-format off
#define START_ROW(kind, name, acq, cls, access, count, p1, p2) \
  ConditionKindRow{kind, name, acq, &CLSID_##cls, &I##cls::iid, acq ? &IStartAcq::iid : &IStartChannel::iid, access, count, {p1, p2}}
#define STOP_ROW(kind, name, acq, cls, access, count, p1, p2) \
  ConditionKindRow{kind, name, acq, &CLSID_##cls, &I##cls::iid, acq ? &IStopAcq::iid : &IStopChannel::iid, access, count, {p1, p2}}

constexpr ConditionKindRow kStartKinds[] = {
  START_ROW(sttManual,             u"Manual",               true,  StartManual,             A::Manual,             0, kNone,      kNone),
  START_ROW(sttImmediate,          u"Immediate",            true,  StartImmediate,          A::Refused,            0, kNone,      kNone),
  START_ROW(sttMultipleChannel,    u"Multiple Channel",     true,  StartMultipleChannel,    A::RefusedAsCondition, 0, kNone,      kNone),
  START_ROW(sttTTLHigh,            u"External TTL High",    true,  StartTTLHigh,            A::Refused,            0, kNone,      kNone),
  START_ROW(sttTTLLow,             u"External TTL Low",     true,  StartTTLLow,             A::Refused,            0, kNone,      kNone),
  START_ROW(sttTTLRising,          u"External TTL Rising",  true,  StartTTLRising,          A::Refused,            0, kNone,      kNone),
  START_ROW(sttTTLFalling,         u"External TTL Falling", true,  StartTTLFalling,         A::Refused,            0, kNone,      kNone),
  START_ROW(sttLevelAbove,         u"Level Above",          false, StartLevelAbove,         A::Listed,             1, kLevel,     kNone),
  START_ROW(sttLevelBelow,         u"Level Below",          false, StartLevelBelow,         A::Listed,             1, kLevel,     kNone),
  START_ROW(sttEdgeRising,         u"Edge Rising",          false, StartEdgeRising,         A::Listed,             2, kLevel,     kHysteresis),
  START_ROW(sttEdgeFalling,        u"Edge Falling",         false, StartEdgeFalling,        A::Listed,             2, kLevel,     kHysteresis),
  START_ROW(sttLatchedLevelAbove,  u"Latched Level Above",  false, StartLatchedLevelAbove,  A::Listed,             1, kLevel,     kNone),
  START_ROW(sttLatchedLevelBelow,  u"Latched Level Below",  false, StartLatchedLevelBelow,  A::Listed,             1, kLevel,     kNone),
  START_ROW(sttLatchedEdgeRising,  u"Latched Edge Rising",  false, StartLatchedEdgeRising,  A::Listed,             2, kLevel,     kHysteresis),
  START_ROW(sttLatchedEdgeFalling, u"Latched Edge Falling", false, StartLatchedEdgeFalling, A::Listed,             2, kLevel,     kHysteresis),
  START_ROW(sttWindowInside,       u"Window Inside",        false, StartWindowInside,       A::Listed,             2, kLevelHigh, kLevelLow),
  START_ROW(sttWindowOutside,      u"Window Outside",       false, StartWindowOutside,      A::Listed,             2, kLevelHigh, kLevelLow),
  START_ROW(sttDigitalPatternEQ,   u"Digital Pattern EQ",   false, StartDigitalPatternEQ,   A::Listed,             2, kPattern,   kMask),
  START_ROW(sttDigitalPatternNE,   u"Digital Pattern NE",   false, StartDigitalPatternNE,   A::Listed,             2, kPattern,   kMask),
  START_ROW(sttDigitalPatternGT,   u"Digital Pattern GT",   false, StartDigitalPatternGT,   A::Listed,             2, kPattern,   kMask),
  START_ROW(sttDigitalPatternLT,   u"Digital Pattern LT",   false, StartDigitalPatternLT,   A::Listed,             2, kPattern,   kMask),
  START_ROW(sttHWLevelAbove,       u"HW Level Above",       false, StartHWLevelAbove,       A::Listed,             1, kLevel,     kNone),
  START_ROW(sttHWLevelBelow,       u"HW Level Below",       false, StartHWLevelBelow,       A::Listed,             1, kLevel,     kNone),
  START_ROW(sttHWEdgeRising,       u"HW Edge Rising",       false, StartHWEdgeRising,       A::Listed,             2, kLevel,     kHWHysteresis),
  START_ROW(sttHWEdgeFalling,      u"HW Edge Falling",      false, StartHWEdgeFalling,      A::Listed,             2, kLevel,     kHWHysteresis),
};

constexpr ConditionKindRow kStopKinds[] = {
  STOP_ROW(sptScanCount,           u"Scan Count",           true,  StopScans,               A::Listed,             1, kScanCount, kNone),
  STOP_ROW(sptManual,              u"Manual",               true,  StopManual,              A::Manual,             0, kNone,      kNone),
  STOP_ROW(sptLevelAbove,          u"Level Above",          false, StopLevelAbove,          A::Listed,             1, kStopLevel, kNone),
  STOP_ROW(sptLevelBelow,          u"Level Below",          false, StopLevelBelow,          A::Listed,             1, kStopLevel, kNone),
  STOP_ROW(sptEdgeRising,          u"Edge Rising",          false, StopEdgeRising,          A::Listed,             2, kLevel,     kHysteresis),
  STOP_ROW(sptEdgeFalling,         u"Edge Falling",         false, StopEdgeFalling,         A::Listed,             2, kLevel,     kHysteresis),
  STOP_ROW(sptWindowInside,        u"Window Inside",        false, StopWindowInside,        A::Listed,             2, kLevelHigh, kLevelLow),
  STOP_ROW(sptWindowOutside,       u"Window Outside",       false, StopWindowOutside,       A::Listed,             2, kLevelHigh, kLevelLow),
  STOP_ROW(sptDigitalPatternEQ,    u"Digital Pattern EQ",   false, StopDigitalPatternEQ,    A::Listed,             2, kPattern,   kMask),
  STOP_ROW(sptDigitalPatternNE,    u"Digital Pattern NE",   false, StopDigitalPatternNE,    A::Listed,             2, kPattern,   kMask),
  STOP_ROW(sptDigitalPatternGT,    u"Digital Pattern GT",   false, StopDigitalPatternGT,    A::Listed,             2, kPattern,   kMask),
  STOP_ROW(sptDigitalPatternLT,    u"Digital Pattern LT",   false, StopDigitalPatternLT,    A::Listed,             2, kPattern,   kMask),
};
// clang-format on

#undef START_ROW
#undef STOP_ROW

// Each row lists exactly as many parameters as it counts.
constexpr bool CountsMatch(std::span<const ConditionKindRow> rows) {
  for (const ConditionKindRow& row : rows) {
    for (BYTE i = 0; i < 2; ++i) {
      if ((i < row.parameterCount) != (row.parameters[i].name != nullptr)) return false;
    }
  }
  return true;
}
static_assert(CountsMatch(kStartKinds) && CountsMatch(kStopKinds));

const ConditionKindRow* FindIn(std::span<const ConditionKindRow> kinds, LONG kind) noexcept {
  const auto found = std::ranges::find(kinds, kind, &ConditionKindRow::kind);
  return found == kinds.end() ? nullptr : &*found;
}

}  // namespace

const ParameterRow* ConditionKindRow::Parameter(LONG id) const noexcept {
  return id >= 1 && id <= parameterCount ? &parameters[id - 1] : nullptr;
}

const ParameterRow* ConditionKindRow::Find(ConditionProperty property) const noexcept {
  for (BYTE i = 0; i < parameterCount; ++i) {
    if (parameters[i].property == property) return &parameters[i];
  }
  return nullptr;
}

std::span<const ConditionKindRow> StartKinds() noexcept { return kStartKinds; }
std::span<const ConditionKindRow> StopKinds() noexcept { return kStopKinds; }
const ConditionKindRow* FindStartKind(LONG kind) noexcept { return FindIn(kStartKinds, kind); }
const ConditionKindRow* FindStopKind(LONG kind) noexcept { return FindIn(kStopKinds, kind); }

bool KindAnswers(const ConditionKindRow& row, REFIID iid) noexcept {
  return iid == *row.classIid || iid == *row.groupIid;
}

bool IsKindSpecificInterface(std::span<const ConditionKindRow> kinds, REFIID iid) noexcept {
  return std::ranges::any_of(kinds, [&](const ConditionKindRow& row) { return KindAnswers(row, iid); });
}

}  // namespace quendo
