/*
 * Stores the sheet's cells and tells the views what changed. Row 0 and column 0 hold the headers,
 * and a separate row of column defaults is the pattern for new and cleared data rows. Changes by
 * the program go through Modify or Clear and those by the user through EditByUser; they all end in
 * Announce, which either emits Qt's signals or, while deferred, widens one pending rectangle that
 * SetDeferred later announces. Row and column counts change between Qt's begin and end calls, even
 * while deferred.
 */
#include "spreadsheet/sheet_model.h"

#include <QBrush>
#include <QFont>

#include <algorithm>
#include <stdexcept>
#include <string>

#include "grid/ole_colour.h"

namespace lumetra {
namespace {

// Letters count in base 26 without a zero, hence the n - 1 in both places. Column 28 gives 27 % 26
// = 1, a B, then 27 / 26 = 1, an A in front: AB. Column 26 is Z and 27 is AA.
QString ColumnLetters(int column) {
  QString letters;
  for (int n = column; n > 0; n = (n - 1) / 26) letters.prepend(QChar('A' + (n - 1) % 26));
  return letters;
}

Qt::Alignment QtAlignment(HorizontalAlignment alignment) {
  switch (alignment) {
    case HorizontalAlignment::Right: return Qt::AlignRight | Qt::AlignVCenter;
    case HorizontalAlignment::Centre: return Qt::AlignHCenter | Qt::AlignVCenter;
    case HorizontalAlignment::Left: break;
  }
  return Qt::AlignLeft | Qt::AlignVCenter;
}

}  // namespace

SheetModel::SheetModel(QObject* parent) : QAbstractTableModel(parent) {
  // The header row is present from the start, which is why Rows() can subtract one from the size.
  cells_.resize(1);
}

// A valid parent means a cell, and cells of a table have no children.
int SheetModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : Rows(); }

int SheetModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : columns_; }

QVariant SheetModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  const SpreadsheetCell& cell = cells_[index.row() + 1][index.column() + 1];
  switch (role) {
    case Qt::DisplayRole:
      // Check boxes and buttons return no display text because the delegate draws their captions
      // itself.
      return cell.type == CellType::CheckBox || cell.type == CellType::PushButton ? QVariant() : cell.ShownText();
    case Qt::EditRole: return cell.ShownText();
    case Qt::TextAlignmentRole: return QVariant::fromValue(QtAlignment(cell.alignment));
    case Qt::FontRole: return cell.font ? QVariant(*cell.font) : QVariant();
    case Qt::CheckStateRole:
      return cell.type == CellType::CheckBox ? QVariant(cell.checkValue ? Qt::Checked : Qt::Unchecked) : QVariant();
    default: return {};
  }
}

QVariant SheetModel::headerData(int section, Qt::Orientation orientation, int role) const {
  const bool across = orientation == Qt::Horizontal;
  if (section < 0 || section >= (across ? columns_ : Rows())) return {};
  const SpreadsheetCell& cell = across ? cells_[0][section + 1] : cells_[section + 1][0];
  switch (role) {
    case Qt::DisplayRole:
      // A header cell's own text wins; without one, columns show letters and rows show their
      // number.
      if (!cell.text.isEmpty()) return cell.text;
      return across ? ColumnLetters(section + 1) : QString::number(section + 1);
    case Qt::FontRole: return cell.font ? QVariant(*cell.font) : QVariant();
    default: return {};
  }
}

Qt::ItemFlags SheetModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  if (cells_[index.row() + 1][index.column() + 1].IsEditable()) flags |= Qt::ItemIsEditable;
  return flags;
}

// A copy of the defaults, column 0 included, so a row added later looks like the rows that a
// change with row -1 has already reached.
std::vector<SpreadsheetCell> SheetModel::NewRow() const { return defaults_; }

void SheetModel::SetRows(int rows) {
  if (rows < 0) throw std::out_of_range("spreadsheet row count " + std::to_string(rows) + " is negative");
  if (rows > Rows()) {
    // Going from 3 to 5 rows announces model rows 3 to 4, which become sheet rows 4 and 5. Views
    // rely on the begin call coming before the cells change.
    beginInsertRows({}, Rows(), rows - 1);
    while (Rows() < rows) cells_.push_back(NewRow());
    endInsertRows();
  } else if (rows < Rows()) {
    beginRemoveRows({}, rows, Rows() - 1);
    // One more than the row count, since the header row stays.
    cells_.resize(rows + 1);
    endRemoveRows();
  }
}

void SheetModel::SetColumns(int columns) {
  if (columns < 0) throw std::out_of_range("spreadsheet column count " + std::to_string(columns) + " is negative");
  if (columns == columns_) return;
  const bool growing = columns > columns_;
  if (growing) beginInsertColumns({}, columns_, columns - 1);
  else beginRemoveColumns({}, columns, columns_ - 1);
  columns_ = columns;
  // The defaults and every row, the header row included, must keep columns + 1 entries, because
  // other methods index them by column without a further check. Columns that are cut off lose
  // their cells and their defaults; growing again brings blank ones.
  defaults_.resize(columns + 1);
  for (auto& row : cells_) row.resize(columns + 1, SpreadsheetCell{});
  if (growing) endInsertColumns();
  else endRemoveColumns();
}

// The new row takes the number given and pushes later rows down; Rows() + 1 appends. Sheet row
// numbers fit cells_ directly, while the view is told the number less one.
void SheetModel::InsertRow(int row) {
  if (row < 1 || row > Rows() + 1)
    throw std::out_of_range("cannot insert a spreadsheet row at " + std::to_string(row) + " of " +
                            std::to_string(Rows()));
  beginInsertRows({}, row - 1, row - 1);
  cells_.insert(cells_.begin() + row, NewRow());
  endInsertRows();
}

// Lets -1 through as the mark for defaults or all, and 0 as the header; the callers decide what
// these mean.
void SheetModel::CheckCell(int row, int column) const {
  if (row < -1 || row > Rows())
    throw std::out_of_range("spreadsheet row " + std::to_string(row) + " is beyond the row count " +
                            std::to_string(Rows()));
  if (column < -1 || column > columns_)
    throw std::out_of_range("spreadsheet column " + std::to_string(column) + " is beyond the column count " +
                            std::to_string(columns_));
}

const SpreadsheetCell& SheetModel::At(int row, int column) const {
  CheckCell(row, column);
  const auto& cells = row < 0 ? defaults_ : cells_[row];
  // For column -1 the first data column stands in, or column 0 when the sheet has no data columns.
  const int at = column < 0 ? std::min(1, columns_) : column;
  return cells[at];
}

void SheetModel::Modify(int row, int column, const std::function<void(SpreadsheetCell&)>& change) {
  CheckCell(row, column);
  const int firstColumn = column < 0 ? 0 : column;
  const int lastColumn = column < 0 ? columns_ : column;
  // Row -1 covers the data rows but not the header row, whereas column -1 does include the
  // row-header column 0.
  const int firstRow = row < 0 ? 1 : row;
  const int lastRow = row < 0 ? Rows() : row;
  for (int r = firstRow; r <= lastRow; ++r)
    for (int c = firstColumn; c <= lastColumn; ++c) change(cells_[r][c]);
  // The defaults change as well, so rows added later match. With no data rows this is the only
  // effect: the loop above runs from 1 to 0 and does nothing.
  if (row < 0)
    for (int c = firstColumn; c <= lastColumn; ++c) change(defaults_[c]);
  Announce(firstRow, lastRow, firstColumn, lastColumn);
}

void SheetModel::Clear(int row, int column) {
  CheckCell(row, column);
  const int firstColumn = column < 0 ? 0 : column;
  const int lastColumn = column < 0 ? columns_ : column;
  const int firstRow = row < 0 ? 1 : row;
  const int lastRow = row < 0 ? Rows() : row;
  // Header cells become blank cells, because the defaults describe data rows only. The defaults
  // themselves are left as they are.
  for (int r = firstRow; r <= lastRow; ++r)
    for (int c = firstColumn; c <= lastColumn; ++c) cells_[r][c] = r == 0 ? SpreadsheetCell{} : defaults_[c];
  Announce(firstRow, lastRow, firstColumn, lastColumn);
}

void SheetModel::EditByUser(int row, int column, const std::function<void(SpreadsheetCell&)>& change) {
  CheckCell(row, column);
  SpreadsheetCell& cell = cells_[row][column];
  const QString before = cell.ShownText();
  change(cell);
  // Views are told before listeners of UserChanged. While deferred the view's part waits, but
  // UserChanged is still raised at once.
  if (cell.ShownText() == before) return;
  Announce(row, row, column, column);
  emit UserChanged(column, row);
}

void SheetModel::Announce(int firstRow, int lastRow, int firstColumn, int lastColumn) {
  // Changes to cells (2, 1) and (5, 3) merge into rows 2 to 5 and columns 1 to 3, so more cells
  // may be announced than were changed.
  if (deferred_) {
    const bool none = pendingFirstRow_ > pendingLastRow_;
    pendingFirstRow_ = none ? firstRow : std::min(pendingFirstRow_, firstRow);
    pendingLastRow_ = none ? lastRow : std::max(pendingLastRow_, lastRow);
    pendingFirstColumn_ = none ? firstColumn : std::min(pendingFirstColumn_, firstColumn);
    pendingLastColumn_ = none ? lastColumn : std::max(pendingLastColumn_, lastColumn);
    return;
  }
  // The header row and column are the view's headers.
  if (firstRow == 0 && lastColumn >= 1) emit headerDataChanged(Qt::Horizontal, std::max(firstColumn, 1) - 1, lastColumn - 1);
  if (firstColumn == 0 && lastRow >= 1) emit headerDataChanged(Qt::Vertical, std::max(firstRow, 1) - 1, lastRow - 1);
  // Sheet numbers become view numbers by subtracting one, after the headers are cut off. Rows 0 to
  // 4 with columns 0 to 3 give the header signals above and data from (0, 0) to (3, 2).
  const int top = std::max(firstRow, 1);
  const int left = std::max(firstColumn, 1);
  if (top <= lastRow && left <= lastColumn) emit dataChanged(index(top - 1, left - 1), index(lastRow - 1, lastColumn - 1));
}

void SheetModel::SetDeferred(bool deferred) {
  // Must be set before the Announce call below, which would otherwise only collect the range
  // again.
  deferred_ = deferred;
  if (deferred || pendingFirstRow_ > pendingLastRow_) return;
  // Rows may have gone since: announce only what is still there.
  const int lastRow = std::min(pendingLastRow_, Rows());
  const int lastColumn = std::min(pendingLastColumn_, columns_);
  const int firstRow = pendingFirstRow_;
  // The pending range is emptied before the signals go out, so a change made by a listener does
  // not meet the old bounds. If rows 3 to 10 were pending and 5 rows remain, 3 to 5 are announced;
  // if 2 remain, nothing is.
  pendingFirstRow_ = 1;
  pendingLastRow_ = 0;
  if (firstRow <= lastRow) Announce(firstRow, lastRow, pendingFirstColumn_, lastColumn);
}

}  // namespace lumetra
