// Writes a spreadsheet row's edits to its model object. Each procedure works
// in the fixed order of its row kind, one step per model setting; a step runs
// only when the user changed one of the cells it reads, so a row never writes
// its older cells over values the model got elsewhere since the row was
// filled. A step the model refuses is skipped and the next one runs; nothing
// is reported (the cell keeps the user's text).
#pragma once

#include <set>

#include "com/com_ptr.h"
#include "grid/spreadsheet.h"
#include "quendo/base_interfaces.h"

namespace lumetra {

using ColumnSet = std::set<int>;

// By the object's kind: input channel, port, counter channel, output channel
// or timer output; other kinds apply nothing. Answers whether the kind has an
// apply procedure.
bool ApplyRow(Spreadsheet& sheet, const CComPtr<IVyxBase>& object, int row, const ColumnSet& columns);

// The user's click on a "Use as Start" ("Use as Stop") check box of `row`,
// after the box toggled: checked, every other such box is cleared and the
// row's chosen condition becomes the acquisition's; unchecked, the
// acquisition goes back to its own first start (stop) when its current one is
// among this row's conditions. Failures are raised to the caller.
void UseRowAsAcqStart(Spreadsheet& sheet, const CComPtr<IVyxBase>& object, int row);
void UseRowAsAcqStop(Spreadsheet& sheet, const CComPtr<IVyxBase>& object, int row);

// Whether two row objects are channels of the same kind (input channels of
// the same analog-input type, output channels of the same output type, ports
// of the same digital I/O type).
bool IsSameChannelKind(const CComPtr<IVyxBase>& first, const CComPtr<IVyxBase>& second);

}  // namespace lumetra
