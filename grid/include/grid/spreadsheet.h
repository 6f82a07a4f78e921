// The spreadsheet control of the grid widget: a table of typed cells that
// the grid control addresses the way it always has. Cell properties act on
// the designated cell (the last designated row and column written; -1 in
// either means every row or every column, and also sets the column's
// defaults that new rows take). Row 0 is the header row and column 0 the
// row-header column; data rows and columns count from 1. The designated cell
// is not the active cell, which follows the user's focus.
//
// Notifications come only from the user: a programmatic write raises none,
// except a change of the top-left cell, which is raised however it scrolls.
// Widths and heights are in pixels.
#pragma once

#include <QPoint>
#include <QWidget>

#include <cstdint>

#include "grid/spreadsheet_cell.h"

class QTableView;

namespace lumetra {

class SheetModel;

class Spreadsheet : public QWidget {
  Q_OBJECT

 public:
  explicit Spreadsheet(QWidget* parent = nullptr);
  ~Spreadsheet() override;

  // Sheet-wide.
  void RunAction(SheetAction action);
  int ActiveColumn() const;
  int ActiveRow() const;
  void SetColumnCount(int columns);
  int ColumnCount() const;
  void SetRowCount(int rows);  // 0 removes every data row
  int RowCount() const;
  void SetRedraw(bool redraw);  // off while filling or applying
  bool Redraw() const;
  void SetScrollBars(int bars);  // bit 0 horizontal, bit 1 vertical
  int ScrollBars() const;
  int SelBlockFirstRow() const;  // -1 when whole columns are selected
  int SelBlockLastRow() const;
  void SetTopRow(int row);
  int TopRow() const;
  int LeftColumn() const;
  void SetColumnWidth(int column, int width);
  int ColumnWidth(int column) const;
  // Every shown column narrower than its header or its visible cells need
  // grows to fit them; none shrinks.
  void WidenColumnsToContents();
  void SetRowHeight(int row, int height);
  int RowHeight(int row) const;

  // Designation.
  void SetDesignatedColumn(int column);
  int DesignatedColumn() const;
  void SetDesignatedRow(int row);
  int DesignatedRow() const;

  // Properties of the designated column.
  void SetColumnHidden(bool hidden);
  bool ColumnHidden() const;

  // Properties of the designated cell.
  void SetCellType(CellType type);
  CellType GetCellType() const;
  void SetButtonCaption(const QString& caption);
  QString ButtonCaption() const;
  void SetTextCharSet(TextCharSet charSet);
  TextCharSet GetTextCharSet() const;
  void SetCheckCentred(bool centred);
  bool CheckCentred() const;
  int ComboItemCount() const;
  void SetComboSelected(int item);  // 0-based, -1 none
  int ComboSelected() const;
  void SetComboItems(const QString& tabSeparated);
  QString ComboItems() const;
  void SetHorizontalAlignment(HorizontalAlignment alignment);
  HorizontalAlignment GetHorizontalAlignment() const;
  void SetCheckValue(int value);  // 1 checked, 0 clear
  int CheckValue() const;
  void SetBackgroundStyle(BackgroundStyle style);
  BackgroundStyle GetBackgroundStyle() const;
  void SetBackgroundColour(std::uint32_t ole);
  std::uint32_t BackgroundColour() const;
  // With every row and column designated this is the sheet's font.
  void SetCellFont(const QFont& font);
  QFont CellFont() const;
  void SetText(const QString& text);
  void SetText(int value);
  void SetText(float value);  // in a form that reads back to the same float
  QString Text() const;

  // The table itself, for layout and for tests that act as the user.
  QTableView& View() const;

 signals:
  void CellChanged(int column, int row);
  void CellClicked(int column, int row);
  void ButtonClicked(int column, int row, int buttonState);
  void RightClicked(int column, int row, QPoint globalPosition);
  void TopLeftChanged(int oldLeftColumn, int oldTopRow, int newLeftColumn, int newTopRow);

 private:
  void OnClicked(int row, int column);
  void OnScrolled();
  const SpreadsheetCell& Designated() const;

  SheetModel* model_;
  QTableView* view_;
  int designatedRow_ = 1;
  int designatedColumn_ = 1;
  int scrollBars_ = 3;
  int shownTop_ = 1;
  int shownLeft_ = 1;
};

}  // namespace lumetra
