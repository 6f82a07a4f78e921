// Conversion between a channel's base unit (volts, amperes, ohms, hertz or
// degrees Celsius) and the unit it delivers, one table row per unit.
#pragma once

#include "com/automation.h"
#include "quendo/enums.h"

namespace quendo {

// `value` in the base unit to `unit`; false for a unit without a conversion
// (utRawData, utCounts, ...), *result then holds `value`.
bool ConvertToUnit(UnitType unit, FLOAT value, FLOAT* result) noexcept;
// The inverse: a value in `unit` back to the base unit.
bool ConvertFromUnit(UnitType unit, FLOAT value, FLOAT* result) noexcept;

}  // namespace quendo
