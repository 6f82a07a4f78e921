// The range table: what each RangeType means (display name, limits in the
// base unit, unit). Rows without content have an empty name, limits 0 and 0
// and utVolts.
#pragma once

#include <span>

#include "com/automation.h"
#include "quendo/enums.h"
#include "quendo/range_types.h"

namespace quendo {

struct RangeRow {
  RangeType type;
  const char16_t* name;  // empty for the types without a display name
  FLOAT minimum;         // volts, amperes, degrees Celsius, ohms or hertz
  FLOAT maximum;
  UnitType units;
};

// Every row, one per RangeType value, in value order.
std::span<const RangeRow> RangeTable() noexcept;

// The row of `type`; the empty row of rtUnknown for a value outside the table.
const RangeRow& RangeRowOf(LONG type) noexcept;

}  // namespace quendo
