// Draws each cell after its kind and gives the kinds that the user types
// into or picks from their editors: a line edit for text, numbers and
// integers (numbers with a full stop whatever the locale), a drop-down list
// for combo boxes that commits as soon as an item is picked.
#pragma once

#include <QStyledItemDelegate>

namespace lumetra {

class SheetModel;

class CellDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  CellDelegate(SheetModel& model, QObject* parent);

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  // What a cell needs as it is drawn: a list cell its text and its arrow, a
  // button cell its caption inside the button.
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void setEditorData(QWidget* editor, const QModelIndex& index) const override;
  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

 private:
  void PaintBackground(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;
  void PaintCheckBox(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;
  void PaintButton(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;
  void PaintCombo(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;

  SheetModel& model_;
};

}  // namespace lumetra
