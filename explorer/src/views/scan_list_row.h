// One row of the scan-list view: what it shows of one scan-list entry.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "quendo/channels.h"
#include "quendo/enums.h"

namespace explorer {

enum ScanListColumn : int {
  kColumnName = 0,
  kColumnReading = 1,
  kColumnUnits = 2,
  kColumnRange = 3,
  kColumnAcquisition = 4,
  kColumnSystemDevice = 5,
  kColumnExpansionDevice = 6,
  kColumnItem = 7,
  kScanListColumnCount = 8,
};

// The text shown where an entry has no units or range.
inline constexpr const char* kNoValueText = "..........";

// The row image of an entry of that object type; nullopt for the types that
// get no row.
std::optional<int> RowImageOf(ObjectType type);

// The Range column of a counter channel in `mode`.
std::string CounterModeText(LONG mode);

// Fills the row of the entry at 0-based `position` column by column, in the
// order Name, Units, Range, Acquisition, System Device, Expansion Device,
// Item# (a counter's Range last). A failed model call throws com::ComError;
// the columns put before it stay.
using PutColumnText = std::function<void(int column, const std::string& text)>;
void FillScanListRow(IScannable* entry, ObjectType type, LONG position, const PutColumnText& put);

}  // namespace explorer
