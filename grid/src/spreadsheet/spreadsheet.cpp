/*
 * Joins the cell model, the table view and the delegate into one widget with a property-style
 * interface. A caller first designates a row and column, and the cell properties then act on that
 * designation: setters change the designated cells through SheetModel::Modify, getters read one
 * cell through Designated. Coordinates are sheet ones, with 0 for the headers and -1 for all, so
 * calls to the view subtract one. Clicks, edits and scrolling come back from the view and the
 * model and leave as this widget's signals, with the column before the row.
 */
#include "grid/spreadsheet.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <stdexcept>
#include <string>

#include "grid/number_text.h"
#include "grid/ole_colour.h"
#include "spreadsheet/cell_delegate.h"
#include "spreadsheet/sheet_model.h"

namespace lumetra {
namespace {

// The table view, reporting right clicks on a cell.
class SheetView : public QTableView {
 public:
  using QTableView::QTableView;
  // While this is empty, right clicks take the base class's normal path.
  std::function<void(const QModelIndex&, QPoint)> onRightClick;

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    // The press is not passed on, so a right click moves neither the current cell nor the
    // selection. The index is invalid when the click misses the cells.
    if (event->button() == Qt::RightButton && onRightClick) {
      onRightClick(indexAt(event->position().toPoint()), event->globalPosition().toPoint());
      return;
    }
    QTableView::mousePressEvent(event);
  }
};

// Only the lower bound is checked here. The upper one is tested when the designation is used, so a
// cell may be designated before its row or column exists.
void CheckDesignation(int value, const char* what) {
  if (value < -1) throw std::out_of_range(std::string("designated ") + what + " " + std::to_string(value) + " is below -1");
}

}  // namespace

Spreadsheet::Spreadsheet(QWidget* parent) : QWidget(parent), model_(new SheetModel(this)) {
  auto* view = new SheetView(this);
  view_ = view;
  view_->setModel(model_);
  // The view does not take ownership of its delegate, so the delegate is given the view as its
  // parent and goes with it.
  view_->setItemDelegate(new CellDelegate(*model_, view_));
  view_->setShowGrid(false);  // the cells draw their own lines (CellDelegate)
  view_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  view_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                         QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
  // Scrolling by item makes the bar's value a row position, which SetTopRow relies on.
  view_->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
  view_->setHorizontalScrollMode(QAbstractItemView::ScrollPerItem);
  view_->verticalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  // Rows as tall as a line of text with a little air, not as a combo box.
  view_->verticalHeader()->setMinimumSectionSize(1);
  view_->verticalHeader()->setDefaultSectionSize(view_->fontMetrics().height() + 6);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(view_);

  connect(model_, &SheetModel::UserChanged, this, &Spreadsheet::CellChanged);
  connect(view_, &QAbstractItemView::clicked, this,
          [this](const QModelIndex& index) { OnClicked(index.row() + 1, index.column() + 1); });
  view->onRightClick = [this](const QModelIndex& index, QPoint global) {
    // A right click outside the cells is reported as column -1 and row -1.
    emit RightClicked(index.isValid() ? index.column() + 1 : -1, index.isValid() ? index.row() + 1 : -1, global);
  };
  // Both bars share one slot, which works out the top left cell itself and ignores the bar's
  // value.
  connect(view_->verticalScrollBar(), &QScrollBar::valueChanged, this, &Spreadsheet::OnScrolled);
  connect(view_->horizontalScrollBar(), &QScrollBar::valueChanged, this, &Spreadsheet::OnScrolled);
}

Spreadsheet::~Spreadsheet() = default;

QTableView& Spreadsheet::View() const { return *view_; }

// A click on a check box toggles it before the click is told; a combo box
// opens for a pick at the first click.
void Spreadsheet::OnClicked(int row, int column) {
  // The type is copied before any signal goes out, since a listener of CellClicked may change the
  // cell; the steps below still follow the type that was clicked.
  const CellType type = model_->At(row, column).type;
  if (type == CellType::CheckBox)
    model_->EditByUser(row, column, [](SpreadsheetCell& cell) { cell.checkValue = cell.checkValue ? 0 : 1; });
  emit CellClicked(column, row);
  if (type == CellType::PushButton) emit ButtonClicked(column, row, 0);
  // The view's edit triggers open a cell on a double click or on a click when it is already
  // selected, so the first click needs this explicit call. It comes last, after listeners have
  // been told of the click.
  if (type == CellType::ComboBox) view_->edit(model_->index(row - 1, column - 1));
}

void Spreadsheet::OnScrolled() {
  const int top = TopRow();
  const int left = LeftColumn();
  // A bar can move without another cell reaching the corner, as can happen when its range changes;
  // nothing is told then.
  if (top == shownTop_ && left == shownLeft_) return;
  const int oldTop = shownTop_;
  const int oldLeft = shownLeft_;
  // The new position is stored before the signal, so a listener that scrolls again is compared
  // with the current corner and not the old one.
  shownTop_ = top;
  shownLeft_ = left;
  emit TopLeftChanged(oldLeft, oldTop, left, top);
}

// Sheet-wide -----------------------------------------------------------------

void Spreadsheet::RunAction(SheetAction action) {
  switch (action) {
    // A designation of -1 for both row and column clears all data rows and their row headers, but
    // not the header row.
    case SheetAction::Clear: model_->Clear(designatedRow_, designatedColumn_); return;
    // Needs a designated row from 1 to the row count plus one; -1 and 0 make the model throw. The
    // designated column plays no part.
    case SheetAction::InsertRow: model_->InsertRow(designatedRow_); return;
  }
  throw std::invalid_argument("unknown spreadsheet action " + std::to_string(static_cast<int>(action)));
}

// With no current cell, row and column both read as 1, so callers get a number even from an empty
// sheet.
int Spreadsheet::ActiveColumn() const {
  const QModelIndex current = view_->currentIndex();
  return current.isValid() ? current.column() + 1 : 1;
}

int Spreadsheet::ActiveRow() const {
  const QModelIndex current = view_->currentIndex();
  return current.isValid() ? current.row() + 1 : 1;
}

void Spreadsheet::SetColumnCount(int columns) { model_->SetColumns(columns); }
int Spreadsheet::ColumnCount() const { return model_->Columns(); }
void Spreadsheet::SetRowCount(int rows) { model_->SetRows(rows); }
int Spreadsheet::RowCount() const { return model_->Rows(); }

void Spreadsheet::SetRedraw(bool redraw) {
  // When redraw is turned on, the model announces its collected changes while the view's updates
  // are still off, and the view then repaints with all of them in place. Row and column counts are
  // not held back, and user edits still raise CellChanged.
  model_->SetDeferred(!redraw);
  view_->setUpdatesEnabled(redraw);
}

bool Spreadsheet::Redraw() const { return view_->updatesEnabled(); }

void Spreadsheet::SetScrollBars(int bars) {
  if (bars < 0 || bars > 3) throw std::out_of_range("scroll bar setting " + std::to_string(bars) + " is not 0 to 3");
  scrollBars_ = bars;
  // Bit 1 stands for the horizontal bar and bit 2 for the vertical one: 0 allows neither, 2 only
  // the vertical, 3 both. An allowed bar still appears only when the content does not fit.
  view_->setHorizontalScrollBarPolicy((bars & 1) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
  view_->setVerticalScrollBarPolicy((bars & 2) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}

int Spreadsheet::ScrollBars() const { return scrollBars_; }

int Spreadsheet::SelBlockFirstRow() const {
  const QItemSelection selection = view_->selectionModel()->selection();
  if (selection.isEmpty()) return ActiveRow();
  // Only the first range counts when the user has selected several separate blocks.
  const QItemSelectionRange& block = selection.first();
  // A block over all rows is reported as whole columns, by -1. In a sheet of 10 rows, view rows 0
  // to 9 give -1, while 2 to 4 give first row 3 and last row 5. With a single row a cell cannot be
  // told from a whole column, so the row number is returned.
  const bool wholeColumns = block.top() == 0 && block.bottom() == model_->Rows() - 1 && model_->Rows() > 1;
  return wholeColumns ? -1 : block.top() + 1;
}

int Spreadsheet::SelBlockLastRow() const {
  const QItemSelection selection = view_->selectionModel()->selection();
  if (selection.isEmpty()) return ActiveRow();
  // Whole columns are decided in one place so that the first and last row are -1 together.
  if (SelBlockFirstRow() == -1) return -1;
  return selection.first().bottom() + 1;
}

void Spreadsheet::SetTopRow(int row) {
  if (row < 1 || row > model_->Rows())
    throw std::out_of_range("top row " + std::to_string(row) + " is not a row of the " +
                            std::to_string(model_->Rows()));
  // The bar limits the value to its own range, so one of the last rows may end up below the top
  // when too few rows follow it to fill the view.
  view_->verticalScrollBar()->setValue(view_->verticalHeader()->visualIndex(row - 1));
}

int Spreadsheet::TopRow() const {
  // Asks which row lies at the viewport's upper edge; rowAt returns -1 when there is none, which
  // is reported as row 1.
  const int row = view_->rowAt(0);
  return row < 0 ? 1 : row + 1;
}

int Spreadsheet::LeftColumn() const {
  const int column = view_->columnAt(0);
  return column < 0 ? 1 : column + 1;
}

void Spreadsheet::WidenColumnsToContents() {
  // QTableView makes sizeHintForColumn protected while QAbstractItemView has it public, so the
  // call goes through the base class.
  QAbstractItemView& view = *view_;
  for (int column = 0; column < model_->Columns(); ++column) {
    if (view_->isColumnHidden(column)) continue;
    const int needed =
        std::max(view.sizeHintForColumn(column), view_->horizontalHeader()->sectionSizeHint(column));
    // Columns only grow. One that needs 80 pixels goes from 60 to 80, but stays at 120 if the user
    // made it so. The content's need comes from the delegate's sizeHint, and the row-header column
    // is left out.
    if (needed > view_->columnWidth(column)) view_->setColumnWidth(column, needed);
  }
}

void Spreadsheet::SetColumnWidth(int column, int width) {
  if (column < 0 || column > model_->Columns())
    throw std::out_of_range("no spreadsheet column " + std::to_string(column));
  // Column 0 is the view's vertical header and not a model column, so its width is fixed on the
  // header widget.
  if (column == 0) view_->verticalHeader()->setFixedWidth(width);
  else view_->setColumnWidth(column - 1, width);
}

int Spreadsheet::ColumnWidth(int column) const {
  if (column < 0 || column > model_->Columns())
    throw std::out_of_range("no spreadsheet column " + std::to_string(column));
  return column == 0 ? view_->verticalHeader()->width() : view_->columnWidth(column - 1);
}

void Spreadsheet::SetRowHeight(int row, int height) {
  if (row < 0 || row > model_->Rows()) throw std::out_of_range("no spreadsheet row " + std::to_string(row));
  // Row 0 is the horizontal header, treated as SetColumnWidth treats column 0.
  if (row == 0) view_->horizontalHeader()->setFixedHeight(height);
  else view_->setRowHeight(row - 1, height);
}

int Spreadsheet::RowHeight(int row) const {
  if (row < 0 || row > model_->Rows()) throw std::out_of_range("no spreadsheet row " + std::to_string(row));
  return row == 0 ? view_->horizontalHeader()->height() : view_->rowHeight(row - 1);
}

// Designation ----------------------------------------------------------------

void Spreadsheet::SetDesignatedColumn(int column) {
  CheckDesignation(column, "column");
  designatedColumn_ = column;
}
int Spreadsheet::DesignatedColumn() const { return designatedColumn_; }

void Spreadsheet::SetDesignatedRow(int row) {
  CheckDesignation(row, "row");
  designatedRow_ = row;
}
int Spreadsheet::DesignatedRow() const { return designatedRow_; }

// The source of the cell getters. Row -1 reads the column's defaults and column -1 reads the first
// data column, so a getter gives one representative value even where the setter changed many
// cells. Throws when the designation lies beyond the sheet.
const SpreadsheetCell& Spreadsheet::Designated() const { return model_->At(designatedRow_, designatedColumn_); }

// The designated column ------------------------------------------------------

void Spreadsheet::SetColumnHidden(bool hidden) {
  // The designation was checked only against -1, so the upper bound has to be tested before the
  // view is asked.
  if (designatedColumn_ > model_->Columns())
    throw std::out_of_range("no spreadsheet column " + std::to_string(designatedColumn_));
  const auto hide = [this, hidden](int column) {
    if (column == 0) view_->verticalHeader()->setVisible(!hidden);
    else view_->setColumnHidden(column - 1, hidden);
  };
  if (designatedColumn_ >= 0) return hide(designatedColumn_);
  // Starts at 0, so designating all columns hides or shows the row headers too.
  for (int column = 0; column <= model_->Columns(); ++column) hide(column);
}

bool Spreadsheet::ColumnHidden() const {
  const int column = designatedColumn_ < 0 ? 1 : designatedColumn_;
  if (column > model_->Columns()) throw std::out_of_range("no spreadsheet column " + std::to_string(column));
  // isVisibleTo asks whether the header would show if the view did. Plain isVisible would report
  // it hidden for as long as the window itself is not on screen.
  return column == 0 ? !view_->verticalHeader()->isVisibleTo(view_) : view_->isColumnHidden(column - 1);
}

// The designated cell --------------------------------------------------------

void Spreadsheet::SetCellType(CellType type) {
  // Only the kind changes; text, items, caption and check value stay in the cell. Like the other
  // setters built on Modify, it raises no CellChanged, which is kept for user edits.
  model_->Modify(designatedRow_, designatedColumn_, [type](SpreadsheetCell& cell) { cell.type = type; });
}
CellType Spreadsheet::GetCellType() const { return Designated().type; }

void Spreadsheet::SetButtonCaption(const QString& caption) {
  model_->Modify(designatedRow_, designatedColumn_, [&caption](SpreadsheetCell& cell) { cell.buttonCaption = caption; });
}
QString Spreadsheet::ButtonCaption() const { return Designated().buttonCaption; }

void Spreadsheet::SetTextCharSet(TextCharSet charSet) {
  model_->Modify(designatedRow_, designatedColumn_, [charSet](SpreadsheetCell& cell) { cell.charSet = charSet; });
}
TextCharSet Spreadsheet::GetTextCharSet() const { return Designated().charSet; }

void Spreadsheet::SetCheckCentred(bool centred) {
  model_->Modify(designatedRow_, designatedColumn_, [centred](SpreadsheetCell& cell) { cell.checkCentred = centred; });
}
bool Spreadsheet::CheckCentred() const { return Designated().checkCentred; }

int Spreadsheet::ComboItemCount() const { return static_cast<int>(Designated().items.size()); }

void Spreadsheet::SetComboSelected(int item) {
  model_->Modify(designatedRow_, designatedColumn_, [item](SpreadsheetCell& cell) {
    // The test runs for each designated cell against that cell's own list, and for the column
    // defaults when the row is -1, so the item must exist in all of them. The value -1 clears the
    // choice.
    if (item < -1 || item >= cell.items.size())
      throw std::out_of_range("combo-box item " + std::to_string(item) + " is not one of the " +
                              std::to_string(cell.items.size()) + " items");
    cell.selected = item;
  });
}
int Spreadsheet::ComboSelected() const { return Designated().selected; }

void Spreadsheet::SetComboItems(const QString& tabSeparated) {
  // Splitting an empty string would give a list with one empty item, so that case is handled apart
  // and means no items.
  const QStringList items = tabSeparated.isEmpty() ? QStringList() : tabSeparated.split(QChar('\t'));
  model_->Modify(designatedRow_, designatedColumn_, [&items](SpreadsheetCell& cell) {
    cell.items = items;
    // The choice is kept by position, not by text. With item 3 chosen, a new list of two items
    // drops the choice to -1, while item 1 stays chosen even if it now reads differently.
    if (cell.selected >= items.size()) cell.selected = -1;
  });
}
QString Spreadsheet::ComboItems() const { return Designated().items.join(QChar('\t')); }

void Spreadsheet::SetHorizontalAlignment(HorizontalAlignment alignment) {
  model_->Modify(designatedRow_, designatedColumn_, [alignment](SpreadsheetCell& cell) { cell.alignment = alignment; });
}
HorizontalAlignment Spreadsheet::GetHorizontalAlignment() const { return Designated().alignment; }

void Spreadsheet::SetCheckValue(int value) {
  // Stored as 0 or 1, so 5 reads back as 1.
  model_->Modify(designatedRow_, designatedColumn_, [value](SpreadsheetCell& cell) { cell.checkValue = value ? 1 : 0; });
}
int Spreadsheet::CheckValue() const { return Designated().checkValue; }

void Spreadsheet::SetBackgroundStyle(BackgroundStyle style) {
  model_->Modify(designatedRow_, designatedColumn_, [style](SpreadsheetCell& cell) { cell.backgroundStyle = style; });
}
BackgroundStyle Spreadsheet::GetBackgroundStyle() const { return Designated().backgroundStyle; }

void Spreadsheet::SetBackgroundColour(std::uint32_t ole) {
  ColourFromOle(ole, palette());  // refuses an unknown system colour here, not when painting
  model_->Modify(designatedRow_, designatedColumn_, [ole](SpreadsheetCell& cell) { cell.background = ole; });
}
// A cell without a colour reads as white, although the delegate paints no fill for it.
std::uint32_t Spreadsheet::BackgroundColour() const { return Designated().background.value_or(kOleWhite); }

void Spreadsheet::SetCellFont(const QFont& font) {
  // For the whole sheet the view and both headers take the font too, since Modify with row -1 does
  // not reach the header row. A header cell with a font of its own still keeps it through
  // headerData.
  if (designatedRow_ < 0 && designatedColumn_ < 0) {
    view_->setFont(font);
    view_->horizontalHeader()->setFont(font);
    view_->verticalHeader()->setFont(font);
    // The default row height follows the new font by the same rule as in the constructor; the
    // view's font must be set before its metrics are read.
    view_->verticalHeader()->setDefaultSectionSize(view_->fontMetrics().height() + 6);
  }
  model_->Modify(designatedRow_, designatedColumn_, [&font](SpreadsheetCell& cell) { cell.font = font; });
}
// A cell that was never given a font shows the view's, so that one is returned.
QFont Spreadsheet::CellFont() const { return Designated().font.value_or(view_->font()); }

// A combo box takes a text as the choice of the item that reads so (none
// when no item does); a check box as its value.
void Spreadsheet::SetText(const QString& text) {
  model_->Modify(designatedRow_, designatedColumn_, [&text](SpreadsheetCell& cell) {
    switch (cell.type) {
      // indexOf gives -1 when no item matches, which is also the mark for no choice. Among items
      // that read the same, the first is taken.
      case CellType::ComboBox: cell.selected = static_cast<int>(cell.items.indexOf(text)); return;
      // Text that is not a whole number converts to 0 and unchecks the box, so "yes" unchecks it
      // while " 2 " checks it.
      case CellType::CheckBox: cell.checkValue = text.trimmed().toInt() ? 1 : 0; return;
      case CellType::PushButton: cell.buttonCaption = text; return;
      default: cell.text = text; return;
    }
  });
}
// Numbers go through the text version, so on a combo box SetText(2) looks for an item reading "2"
// and does not pick by position.
void Spreadsheet::SetText(int value) { SetText(QString::number(value)); }
void Spreadsheet::SetText(float value) { SetText(RoundTripText(value)); }
QString Spreadsheet::Text() const { return Designated().ShownText(); }

}  // namespace lumetra
