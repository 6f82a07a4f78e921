// Filling and reading the two-column rows of one tab's grid: column 1 the
// label, column 2 the value cell. Every value cell gets the same alignment.
#pragma once

#include <QString>
#include <QStringList>

namespace lumetra {
class Spreadsheet;
}

namespace lumetra::properties {

inline constexpr int kLabelColumn = 1;
inline constexpr int kValueColumn = 2;

void SetLabel(Spreadsheet& grid, int row, const QString& label, bool grey = false);
void SetReadOnly(Spreadsheet& grid, int row, const QString& text, bool grey = false);
void SetEditable(Spreadsheet& grid, int row, const QString& text, bool integer, bool number);
void SetList(Spreadsheet& grid, int row, const QStringList& items, int selected);
// A check box in `column` with its caption.
void SetCheck(Spreadsheet& grid, int column, int row, const QString& caption, bool checked, bool grey);
// A button in the label column.
void SetButton(Spreadsheet& grid, int row, const QString& caption, bool grey);
// Makes the value cells of `from` to the last row read-only; texts stay.
void ClearRows(Spreadsheet& grid, int from);

QString ValueText(Spreadsheet& grid, int row);
int Selected(Spreadsheet& grid, int row);
bool Checked(Spreadsheet& grid, int column, int row);
bool Editable(Spreadsheet& grid, int row);

}  // namespace lumetra::properties
