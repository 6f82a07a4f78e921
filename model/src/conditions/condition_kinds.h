// The table of condition kinds: for each StartType and StopType its name,
// its level (acquisition or channel), its class and interface identities and
// its parameters, with where each parameter lives in the condition's two
// value words. The condition classes hold no per-kind code: they read here.
#pragma once

#include <span>

#include "com/automation.h"
#include "com/guid.h"

namespace quendo {

// The properties a condition kind can offer through its class interface.
enum class ConditionProperty : BYTE { ScanCount, Level, Hysteresis, LevelHigh, LevelLow, Pattern, Mask };

// A check a property's setter makes before it stores a changed value.
enum class SetterCheck : BYTE {
  None,
  NotNegative,       // the scan count
  Series2000Device,  // hysteresis of the hardware edge starts
};

// How SetParamValue and GetParamValue answer a kind.
enum class ParameterAccess : BYTE {
  Listed,             // the kind's parameters by ID; other IDs refused
  Manual,             // set: E_NOTIMPL; get: S_OK, the value untouched
  Refused,            // "This object has no parameters."
  RefusedAsCondition  // the same, reported as Condition/ICondition
};

struct ParameterRow {
  ConditionProperty property;
  const char16_t* name;  // the Parameter's name, also its key in saved files
  BYTE word;             // value word 0 or 1
  bool integer;          // stored as a 32-bit integer, else as a float
  FLOAT initial;
  SetterCheck check;
};

struct ConditionKindRow {
  LONG kind;  // StartType or StopType
  const char16_t* name;
  bool acquisitionLevel;  // lives in the acquisition's collections
  const CLSID* classId;
  const IID* classIid;
  const IID* groupIid;
  ParameterAccess access;
  BYTE parameterCount;
  ParameterRow parameters[2];

  // The parameter with ID `id` (1 or 2); null when the kind has none.
  const ParameterRow* Parameter(LONG id) const noexcept;
  // The row of `property`; null when the kind does not offer it.
  const ParameterRow* Find(ConditionProperty property) const noexcept;
};

std::span<const ConditionKindRow> StartKinds() noexcept;
std::span<const ConditionKindRow> StopKinds() noexcept;
// Null for a value that is no kind.
const ConditionKindRow* FindStartKind(LONG kind) noexcept;
const ConditionKindRow* FindStopKind(LONG kind) noexcept;

// Whether `iid` is one that only some kinds of `kinds` answer (a class or a
// group interface), and whether `row` is one of them.
bool IsKindSpecificInterface(std::span<const ConditionKindRow> kinds, REFIID iid) noexcept;
bool KindAnswers(const ConditionKindRow& row, REFIID iid) noexcept;

}  // namespace quendo
