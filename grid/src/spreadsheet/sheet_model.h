// The cells of the spreadsheet behind its table view. Sheet coordinates:
// row 0 the header row, column 0 the row-header column, so the model's
// index (r, c) is sheet cell (r + 1, c + 1).
#pragma once

#include <QAbstractTableModel>

#include <functional>
#include <vector>

#include "grid/spreadsheet_cell.h"

namespace lumetra {

class SheetModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  // Cell texts of the header row and column shown in the view's headers.
  static constexpr int kCellRole = Qt::UserRole + 1;

  explicit SheetModel(QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

  int Rows() const { return static_cast<int>(cells_.size()) - 1; }
  int Columns() const { return columns_; }
  void SetRows(int rows);
  void SetColumns(int columns);
  void InsertRow(int row);

  // The cell at (row, column); -1 as row reads the column's defaults, -1 as
  // column the row's first data column. Throws std::out_of_range outside.
  const SpreadsheetCell& At(int row, int column) const;
  // Changes every cell (row, column) designates, -1 meaning all; a -1 row
  // changes the designated columns' defaults as well.
  void Modify(int row, int column, const std::function<void(SpreadsheetCell&)>& change);
  // Puts the designated cells back to their column's defaults.
  void Clear(int row, int column);

  // A user edit: applies the change and raises UserChanged when the cell
  // now shows something else.
  void EditByUser(int row, int column, const std::function<void(SpreadsheetCell&)>& change);

  // Off: changes are collected and announced in one go when turned on again.
  void SetDeferred(bool deferred);

 signals:
  void UserChanged(int column, int row);

 private:
  void CheckCell(int row, int column) const;
  void Announce(int firstRow, int lastRow, int firstColumn, int lastColumn);
  std::vector<SpreadsheetCell> NewRow() const;

  std::vector<std::vector<SpreadsheetCell>> cells_;  // [row][column], row 0 the headers
  std::vector<SpreadsheetCell> defaults_;            // per column
  int columns_ = 0;
  bool deferred_ = false;
  // What changed while deferred: the bounds of the changed cells, first row
  // above last when nothing did.
  int pendingFirstRow_ = 1, pendingLastRow_ = 0, pendingFirstColumn_ = 0, pendingLastColumn_ = 0;
};

}  // namespace lumetra
