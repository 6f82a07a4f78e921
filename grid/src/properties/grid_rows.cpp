/*
 * Formats and reads the cells of a properties grid. The grid works on one designated cell at a
 * time, so the functions first move that position and then set the cell's type, its content and
 * its look, or read it back. The position is shared state that is not restored afterwards: code
 * that uses the grid directly after a call here must designate its own cell first.
 */
#include "grid_rows.h"

#include "grid/ole_colour.h"
#include "grid/spreadsheet.h"
#include "page_surface.h"

namespace lumetra::properties {

namespace {

void At(Spreadsheet& grid, int column, int row) {
  grid.SetDesignatedColumn(column);
  grid.SetDesignatedRow(row);
}

// False leaves the present background alone; it does not remove an earlier grey.
void Grey(Spreadsheet& grid, bool grey) {
  if (grey) grid.SetBackgroundColour(kOleButtonFace);
}

}  // namespace

void SetLabel(Spreadsheet& grid, int row, const QString& label, bool grey) {
  At(grid, kLabelColumn, row);
  grid.SetCellType(CellType::StaticText);
  grid.SetText(label);
  Grey(grid, grey);
}

void SetReadOnly(Spreadsheet& grid, int row, const QString& text, bool grey) {
  At(grid, kValueColumn, row);
  grid.SetCellType(CellType::StaticText);
  grid.SetText(text);
  grid.SetHorizontalAlignment(HorizontalAlignment::Left);
  Grey(grid, grey);
}

void SetEditable(Spreadsheet& grid, int row, const QString& text, bool integer, bool number) {
  At(grid, kValueColumn, row);
  // Integer wins when both flags are set; with neither, the cell is plain text.
  grid.SetCellType(integer ? CellType::Integer : number ? CellType::Number : CellType::Text);
  // A text cell here holds a number typed in the property's own form.
  grid.SetTextCharSet(TextCharSet::Numeric);
  grid.SetText(text);
  grid.SetHorizontalAlignment(HorizontalAlignment::Left);
}

void SetList(Spreadsheet& grid, int row, const QStringList& items, int selected) {
  At(grid, kValueColumn, row);
  grid.SetCellType(CellType::ComboBox);
  // The tab separates the items, so an item containing a tab would become two and shift the
  // indices after it.
  grid.SetComboItems(items.join(QChar('\t')));
  grid.SetComboSelected(selected);
}

void SetCheck(Spreadsheet& grid, int column, int row, const QString& caption, bool checked, bool grey) {
  At(grid, column, row);
  // The caption is the cell's text, written while the cell still takes text.
  grid.SetCellType(CellType::StaticText);
  grid.SetText(caption);
  grid.SetCellType(CellType::CheckBox);
  grid.SetCheckValue(checked ? 1 : 0);
  Grey(grid, grey);
}

void SetButton(Spreadsheet& grid, int row, const QString& caption, bool grey) {
  At(grid, kLabelColumn, row);
  grid.SetCellType(CellType::PushButton);
  grid.SetButtonCaption(caption);
  Grey(grid, grey);
}

// Includes kLastRow; a start beyond it does nothing. Labels are not touched.
void ClearRows(Spreadsheet& grid, int from) {
  for (int row = from; row <= kLastRow; ++row) {
    At(grid, kValueColumn, row);
    grid.SetCellType(CellType::StaticText);
  }
}

QString ValueText(Spreadsheet& grid, int row) {
  At(grid, kValueColumn, row);
  return grid.Text();
}

// Gives -1 for a cell that is not a list, so callers can tell it from index 0.
int Selected(Spreadsheet& grid, int row) {
  At(grid, kValueColumn, row);
  return grid.GetCellType() == CellType::ComboBox ? grid.ComboSelected() : -1;
}

bool Checked(Spreadsheet& grid, int column, int row) {
  At(grid, column, row);
  return grid.CheckValue() != 0;
}

// Lists and check boxes do not count as editable, only cells that take typed input.
bool Editable(Spreadsheet& grid, int row) {
  At(grid, kValueColumn, row);
  const CellType type = grid.GetCellType();
  return type == CellType::Text || type == CellType::Number || type == CellType::Integer;
}

}  // namespace lumetra::properties
