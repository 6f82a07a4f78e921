/*
 * Writes cell kinds, colours and values to whichever cell the spreadsheet currently has
 * designated. Designate or DesignateColumn selects the cell and the other functions act on it, so
 * the designation has to come first. The row stays designated while a caller moves from column to
 * column.
 */
#include "rows/cell_kinds.h"

#include "grid/ole_colour.h"

namespace lumetra {

void Designate(Spreadsheet& sheet, int row, MyColumns column) {
  sheet.SetDesignatedRow(row);
  sheet.SetDesignatedColumn(ColumnOf(column));
}

void DesignateColumn(Spreadsheet& sheet, MyColumns column) { sheet.SetDesignatedColumn(ColumnOf(column)); }

void WriteCheckBox(Spreadsheet& sheet, bool checked) {
  sheet.SetCellType(CellType::CheckBox);
  sheet.SetCheckCentred(true);
  sheet.SetBackgroundColour(kOleButtonFace);
  sheet.SetBackgroundStyle(BackgroundStyle::UnderGrid);
  sheet.SetCheckValue(checked ? 1 : 0);
}

void WriteComboBox(Spreadsheet& sheet, const QStringList& items, int selected) {
  sheet.SetCellType(CellType::ComboBox);
  // The control takes its entries as one tab-separated string. An empty list selects -1, whatever
  // the caller passed.
  sheet.SetComboItems(items.join(QChar('\t')));
  sheet.SetComboSelected(items.isEmpty() ? -1 : selected);
}

void WriteNumber(Spreadsheet& sheet, CellType type, float value) {
  sheet.SetHorizontalAlignment(HorizontalAlignment::Right);
  sheet.SetCellType(type);
  sheet.SetText(value);
}

void WriteMoreButton(Spreadsheet& sheet) {
  sheet.SetCellType(CellType::PushButton);
  sheet.SetButtonCaption(QStringLiteral("More"));
}

void WriteGreyStatic(Spreadsheet& sheet) {
  sheet.SetCellType(CellType::StaticText);
  sheet.SetBackgroundColour(kOleButtonFace);
  sheet.SetBackgroundStyle(BackgroundStyle::UnderGrid);
}

namespace {

// Shared by the number and text variants, which differ only in the kind restored on enabling.
// Disabling clears the text, so enabling later brings back an empty cell and the caller has to
// write the value again.
void DisableCell(Spreadsheet& sheet, bool disable, CellType editable) {
  if (disable) {
    sheet.SetText(QString());
    sheet.SetCellType(CellType::StaticText);
    sheet.SetBackgroundColour(kOleButtonFace);
  } else {
    sheet.SetCellType(editable);
    sheet.SetBackgroundColour(kOleWhite);
  }
  sheet.SetBackgroundStyle(BackgroundStyle::UnderGrid);
}

}  // namespace

void DisableNumberCell(Spreadsheet& sheet, bool disable) { DisableCell(sheet, disable, CellType::Number); }
void DisableTextCell(Spreadsheet& sheet, bool disable) { DisableCell(sheet, disable, CellType::Text); }

}  // namespace lumetra
