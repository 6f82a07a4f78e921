/*
 * Paints and edits the spreadsheet's cells according to their kind. Painting lays down the
 * background and grid lines first, then draws a styled control or falls back to Qt's own text
 * drawing. An edit runs through createEditor, setEditorData and setModelData, and the last hands
 * the entry to SheetModel::EditByUser, which reports it as a user's change. The delegate holds no
 * cell state: it looks the cell up in the model when called, turning the view's zero-based index
 * into sheet coordinates, where data starts at 1.
 */
#include "spreadsheet/cell_delegate.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPainter>
#include <QRegularExpressionValidator>
#include <QStyle>

#include "grid/ole_colour.h"
#include "spreadsheet/sheet_model.h"

namespace lumetra {
namespace {

// What a number or integer cell accepts while it is typed: blanks, a sign,
// digits, a full stop and an exponent for numbers.
const QRegularExpression kNumberText(R"(\s*[+-]?(\d+\.?\d*|\.\d+)?([eEdD][+-]?\d*)?\s*)");
// The parts are all optional, so an empty text, blanks or a lone sign pass, while "4 2" is refused
// because no digit may follow the closing blanks. The entry is not converted: setModelData stores
// it as typed.
const QRegularExpression kIntegerText(R"(\s*[+-]?\d*\s*)");
// A numeric text cell takes what the leading-number rule reads, with blanks
// anywhere: a decimal number with its exponent, or "&H" or "&O" with
// hexadecimal or octal digits.
const QRegularExpression kNumericText(
    R"(\s*(?:(?:[+-]\s*)?(?:\d\s*)*(?:\.\s*(?:\d\s*)*)?(?:[eEdD]\s*(?:[+-]\s*)?(?:\d\s*)*)?)"
    R"(|&\s*(?:[hH]\s*(?:[0-9a-fA-F]\s*)*|[oO]\s*(?:[0-7]\s*)*)?))");

// The reference points into the model's storage, so it must not be kept across a change of rows or
// columns. Index (0, 0) reads sheet cell (1, 1).
const SpreadsheetCell& CellOf(const SheetModel& model, const QModelIndex& index) {
  return model.At(index.row() + 1, index.column() + 1);
}

QStyle* StyleOf(const QStyleOptionViewItem& option) {
  return option.widget ? option.widget->style() : QApplication::style();
}

}  // namespace

CellDelegate::CellDelegate(SheetModel& model, QObject* parent) : QStyledItemDelegate(parent), model_(model) {}

void CellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  // The background comes first because the content is painted over it. The model returns nothing
  // for Qt's background role, so the base class adds no fill that would cover this one.
  PaintBackground(painter, option, index);
  switch (CellOf(model_, index).type) {
    case CellType::CheckBox: PaintCheckBox(painter, option, index); return;
    case CellType::PushButton: PaintButton(painter, option, index); return;
    case CellType::ComboBox: PaintCombo(painter, option, index); return;
    default: QStyledItemDelegate::paint(painter, option, index); return;
  }
}

// The view draws no grid of its own: each cell draws its right and bottom
// lines, beneath its colour or over it as its background style says.
void CellDelegate::PaintBackground(QPainter* painter, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const {
  const SpreadsheetCell& cell = CellOf(model_, index);
  const QPalette& palette = option.palette;
  // A cell of 100 by 20 pixels leaves 99 by 19 here; its last pixel column and row belong to the
  // grid lines.
  const QRect inner = option.rect.adjusted(0, 0, -1, -1);
  const bool coloured = cell.background.has_value();
  if (coloured) {
    const QColor colour = ColourFromOle(*cell.background, palette);
    painter->fillRect(cell.backgroundStyle == BackgroundStyle::OverGrid ? option.rect : inner, colour);
  }
  // An OverGrid colour has filled the line pixels too, so no lines are drawn for it. An UnderGrid
  // colour stopped at the inner rectangle and gets its lines here, as does a cell without a
  // colour.
  if (!coloured || cell.backgroundStyle == BackgroundStyle::UnderGrid) {
    const int hint = StyleOf(option)->styleHint(QStyle::SH_Table_GridLineColor, &option, option.widget);
    // The same painter goes on to draw the cell's content, so the grid pen must not stay set.
    painter->save();
    painter->setPen(QColor::fromRgba(static_cast<QRgb>(hint)));
    painter->drawLine(option.rect.topRight(), option.rect.bottomRight());
    painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
    painter->restore();
  }
}

void CellDelegate::PaintCheckBox(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
  const SpreadsheetCell& cell = CellOf(model_, index);
  QStyle* style = StyleOf(option);
  QStyleOptionButton box;
  box.state = QStyle::State_Enabled | (cell.checkValue ? QStyle::State_On : QStyle::State_Off);
  const QSize size(style->pixelMetric(QStyle::PM_IndicatorWidth), style->pixelMetric(QStyle::PM_IndicatorHeight));
  const Qt::Alignment where = cell.checkCentred ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter;
  box.rect = QStyle::alignedRect(option.direction, where, size, option.rect.adjusted(2, 0, -2, 0));
  style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, painter, option.widget);
  // A check box with a text shows it as its caption, right of the box.
  if (!cell.text.isEmpty() && !cell.checkCentred) {
    // The caption starts 6 pixels past the box's last pixel. With a cell at x = 100 and a 13 pixel
    // box at 102 to 114, the shift is 114 - 100 + 6 = 20, so the text begins at 120.
    const QRect caption = option.rect.adjusted(box.rect.right() - option.rect.left() + 6, 0, -2, 0);
    painter->drawText(caption, Qt::AlignLeft | Qt::AlignVCenter, cell.text);
  }
}

void CellDelegate::PaintButton(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
  QStyleOptionButton button;
  button.state = QStyle::State_Enabled | QStyle::State_Raised;
  button.rect = option.rect.adjusted(1, 1, -2, -2);
  button.text = CellOf(model_, index).buttonCaption;
  button.fontMetrics = option.fontMetrics;
  StyleOf(option)->drawControl(QStyle::CE_PushButton, &button, painter, option.widget);
}

QSize CellDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const SpreadsheetCell& cell = CellOf(model_, index);
  QStyle* style = StyleOf(option);
  const QFontMetrics& metrics = option.fontMetrics;
  switch (cell.type) {
    case CellType::ComboBox: {
      QStyleOptionComboBox combo;
      if (option.widget) combo.initFrom(option.widget);
      combo.frame = false;
      // Only the text now shown is measured, not the longest item of the list, so a later pick of
      // a longer item can need more width.
      const QSize text(metrics.horizontalAdvance(cell.ShownText()), metrics.height());
      // The drawn box is a pixel narrower than the cell (PaintCombo).
      return style->sizeFromContents(QStyle::CT_ComboBox, &combo, text, option.widget) + QSize(1, 1);
    }
    case CellType::PushButton: {
      // A caption 40 pixels wide with a margin of 6 asks for 40 + 12 + 3 = 55 pixels.
      const int margin = style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, option.widget);
      // The drawn button leaves three pixels of the cell (PaintButton).
      return QSize(metrics.horizontalAdvance(cell.buttonCaption) + 2 * margin + 3, metrics.height() + 6);
    }
    default: return QStyledItemDelegate::sizeHint(option, index);
  }
}

void CellDelegate::PaintCombo(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
  QStyle* style = StyleOf(option);
  QStyleOptionComboBox combo;
  combo.initFrom(option.widget);
  combo.rect = option.rect.adjusted(0, 0, -1, -1);
  combo.currentText = CellOf(model_, index).ShownText();
  combo.frame = false;
  // initFrom has copied the state of the whole view; it is replaced so that the view's focus or
  // hover does not show in each list cell. Only the cell's own selection is added back.
  combo.state = QStyle::State_Enabled;
  if (option.state & QStyle::State_Selected) combo.state |= QStyle::State_Selected;
  // The complex control draws the box and its arrow but not the text, which needs the label call
  // after it.
  style->drawComplexControl(QStyle::CC_ComboBox, &combo, painter, option.widget);
  style->drawControl(QStyle::CE_ComboBoxLabel, &combo, painter, option.widget);
}

QWidget* CellDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const {
  const SpreadsheetCell& cell = CellOf(model_, index);
  switch (cell.type) {
    case CellType::ComboBox: {
      auto* combo = new QComboBox(parent);
      combo->addItems(cell.items);
      // A pick ends the edit at once. The delegate's signals are not const;
      // emitting them changes nothing of the delegate itself.
      auto* self = const_cast<CellDelegate*>(this);
      // The commit has to precede the close, because the view reads the editor's value in
      // setModelData and then releases the editor. The activated signal comes from a user's pick
      // only, so the setCurrentIndex call in setEditorData does not end the edit.
      connect(combo, &QComboBox::activated, self, [self, combo] {
        emit self->commitData(combo);
        emit self->closeEditor(combo);
      });
      return combo;
    }
    case CellType::Number:
    case CellType::Integer: {
      auto* edit = new QLineEdit(parent);
      const QRegularExpression& accepted = cell.type == CellType::Number ? kNumberText : kIntegerText;
      edit->setValidator(new QRegularExpressionValidator(accepted, edit));
      edit->setAlignment(index.data(Qt::TextAlignmentRole).value<Qt::Alignment>());
      return edit;
    }
    case CellType::Text: {
      QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
      // The base class picks the editor from the type of the edit value, hence the cast before the
      // validator is attached.
      if (auto* edit = qobject_cast<QLineEdit*>(editor); edit && cell.charSet == TextCharSet::Numeric)
        edit->setValidator(new QRegularExpressionValidator(kNumericText, edit));
      return editor;
    }
    // Check boxes and buttons have no editor; Spreadsheet::OnClicked handles them.
    default: return nullptr;
  }
}

void CellDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
  if (auto* combo = qobject_cast<QComboBox*>(editor)) {
    // A selected value of -1 leaves the list without a current item.
    combo->setCurrentIndex(CellOf(model_, index).selected);
    return;
  }
  QStyledItemDelegate::setEditorData(editor, index);
}

void CellDelegate::setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const {
  const int row = index.row() + 1;
  const int column = index.column() + 1;
  if (auto* combo = qobject_cast<QComboBox*>(editor)) {
    const int picked = combo->currentIndex();
    // The index is stored, not the item's text. EditByUser compares the shown text before and
    // after, so picking the item already chosen raises no change signal.
    model_.EditByUser(row, column, [picked](SpreadsheetCell& cell) { cell.selected = picked; });
  } else if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
    const QString typed = edit->text();
    model_.EditByUser(row, column, [&typed](SpreadsheetCell& cell) { cell.text = typed; });
  }
}

}  // namespace lumetra
