// The start and stop cells of a scannable channel's row: per group the
// channel's conditions (combo box), whether the acquisition's selected one is
// among them (check box), and the shown condition's level and hysteresis.
#pragma once

#include "com/com_ptr.h"
#include "grid/spreadsheet.h"
#include "quendo/acquisition.h"
#include "quendo/channels.h"

namespace lumetra {

// Writes columns 9 to 16 of the designated row; `numberType` is the kind of
// the level and hysteresis cells (number for inputs, integer otherwise).
void FillConditionCells(Spreadsheet& sheet, const CComPtr<IScannable>& channel, const CComPtr<IAcq>& acq,
                        CellType numberType);
// Rewrites the level and hysteresis values of `row` from the conditions now
// chosen in its two combo boxes.
void RefreshConditionCells(Spreadsheet& sheet, const CComPtr<IScannable>& channel, int row);

}  // namespace lumetra
