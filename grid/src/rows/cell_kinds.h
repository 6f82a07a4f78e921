// The cell conventions every row of the grid shares, written on the
// spreadsheet's designated cell.
#pragma once

#include <QStringList>

#include "grid/my_columns.h"
#include "grid/spreadsheet.h"

namespace lumetra {

// Designates (row, column).
void Designate(Spreadsheet& sheet, int row, MyColumns column);
// Designates `column` of the designated row.
void DesignateColumn(Spreadsheet& sheet, MyColumns column);

// Check box: centred on the button-face background; 1 checked, 0 clear.
void WriteCheckBox(Spreadsheet& sheet, bool checked);
// Combo box of `items`, `selected` chosen (0-based).
void WriteComboBox(Spreadsheet& sheet, const QStringList& items, int selected);
// Number cell of `type` (number or integer), right-aligned, holding `value`.
void WriteNumber(Spreadsheet& sheet, CellType type, float value);
// The "More" button.
void WriteMoreButton(Spreadsheet& sheet);
// Static text on the button face, its text left as it is.
void WriteGreyStatic(Spreadsheet& sheet);
// Disabled: empty static text on the button face; enabled: an editable
// number (DisableNumberCell) or text (DisableTextCell) cell on white, its text
// kept.
void DisableNumberCell(Spreadsheet& sheet, bool disable);
void DisableTextCell(Spreadsheet& sheet, bool disable);

}  // namespace lumetra
