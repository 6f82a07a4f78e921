// GUI tests: does every text of a shown window fit the room it is given?
// Walks the window's visible labels, buttons, check boxes, radio buttons,
// group titles, combo boxes, header sections and the visible cells of its
// item views, measures each text with the font it is drawn in, and names
// every one wider (or, wrapped, taller) than its room. Needs Qt Widgets.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOption>
#include <QTextDocument>
#include <QToolButton>
#include <QWidget>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

namespace test_support {

struct TextOverflow {
  QString where;  // the widget (and section or cell) holding the text
  QString text;
  int needed = 0;  // pixels the text takes
  int room = 0;    // pixels it is given
};

namespace text_fits_detail {

inline QString Describe(const QWidget& widget) {
  QString name = widget.objectName().isEmpty() ? QString::fromLatin1(widget.metaObject()->className())
                                               : widget.objectName();
  return name;
}

// The text as drawn: mnemonic ampersands take no room ("&&" draws one).
inline QString WithoutMnemonics(QString text) {
  text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
  text.remove(QLatin1Char('&'));
  text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
  return text;
}

// Widest line of a plain text.
inline int PlainWidth(const QFontMetrics& metrics, const QString& text) {
  int widest = 0;
  for (const QString& line : text.split(QLatin1Char('\n'))) widest = std::max(widest, metrics.horizontalAdvance(line));
  return widest;
}

inline void CheckLabel(const QLabel& label, std::vector<TextOverflow>& found) {
  const QString text = label.text();
  if (text.isEmpty() || !label.pixmap().isNull()) return;
  const int margin = label.margin();
  const int indent = std::max(label.indent(), 0);
  const QRect room = label.contentsRect().adjusted(margin + indent, margin, -margin, -margin);
  const bool rich = label.textFormat() == Qt::RichText ||
                    (label.textFormat() == Qt::AutoText && Qt::mightBeRichText(text));
  // A label the user may select or click in lays even plain text out as a
  // text document (message boxes' labels do): measured the same way.
  if (rich || label.textInteractionFlags() != Qt::NoTextInteraction) {
    QTextDocument document;
    document.setDefaultFont(label.font());
    document.setDocumentMargin(0);
    if (rich) {
      document.setHtml(text);
    } else {
      document.setPlainText(text);
    }
    if (label.wordWrap()) {
      document.setTextWidth(room.width());
      const int height = static_cast<int>(document.size().height());
      const int width = static_cast<int>(document.size().width());
      if (height > room.height()) found.push_back({Describe(label), text, height, room.height()});
      else if (width > room.width()) found.push_back({Describe(label), text, width, room.width()});
    } else {
      const int width = static_cast<int>(document.idealWidth());
      if (width > room.width()) found.push_back({Describe(label), text, width, room.width()});
    }
    return;
  }
  const QFontMetrics metrics(label.font());
  const QString shown = label.textInteractionFlags() == Qt::NoTextInteraction && label.buddy()
                            ? WithoutMnemonics(text) : text;
  if (label.wordWrap()) {
    const QRect needed = metrics.boundingRect(QRect(0, 0, room.width(), INT_MAX),
                                              static_cast<int>(label.alignment()) | Qt::TextWordWrap, shown);
    if (needed.height() > room.height()) found.push_back({Describe(label), text, needed.height(), room.height()});
    else if (needed.width() > room.width()) found.push_back({Describe(label), text, needed.width(), room.width()});
    return;
  }
  const int needed = PlainWidth(metrics, shown);
  if (needed > room.width()) found.push_back({Describe(label), text, needed, room.width()});
}

// The room the style leaves a button's text: its contents rectangle less
// the icon and, for check boxes and radio buttons, the indicator.
inline void CheckButton(const QAbstractButton& button, std::vector<TextOverflow>& found) {
  const QString text = WithoutMnemonics(button.text());
  if (text.isEmpty()) return;
  const QFontMetrics metrics(button.font());
  QStyle* style = button.style();
  QRect contents;
  int iconRoom = 0;
  if (!button.icon().isNull()) iconRoom = button.iconSize().width() + 4;
  if (qobject_cast<const QCheckBox*>(&button) || qobject_cast<const QRadioButton*>(&button)) {
    QStyleOptionButton option;
    option.initFrom(&button);
    option.text = button.text();
    option.icon = button.icon();
    option.iconSize = button.iconSize();
    const bool check = qobject_cast<const QCheckBox*>(&button) != nullptr;
    contents = style->subElementRect(check ? QStyle::SE_CheckBoxContents : QStyle::SE_RadioButtonContents, &option,
                                     &button);
  } else if (qobject_cast<const QPushButton*>(&button)) {
    QStyleOptionButton option;
    option.initFrom(&button);
    option.text = button.text();
    contents = style->subElementRect(QStyle::SE_PushButtonContents, &option, &button);
    if (static_cast<const QPushButton&>(button).menu()) iconRoom += style->pixelMetric(QStyle::PM_MenuButtonIndicator);
  } else if (auto* tool = qobject_cast<const QToolButton*>(&button)) {
    if (tool->toolButtonStyle() == Qt::ToolButtonIconOnly && !tool->icon().isNull()) return;
    contents = button.rect().adjusted(3, 0, -3, 0);
  } else {
    contents = button.rect();
  }
  const int room = contents.width() - iconRoom;
  const int needed = PlainWidth(metrics, text);
  if (needed > room) found.push_back({Describe(button), button.text(), needed, room});
}

inline void CheckGroupBox(const QGroupBox& group, std::vector<TextOverflow>& found) {
  const QString text = WithoutMnemonics(group.title());
  if (text.isEmpty()) return;
  QStyleOptionGroupBox option;
  option.initFrom(&group);
  option.text = group.title();
  option.lineWidth = 1;
  option.midLineWidth = 0;
  option.textAlignment = group.alignment();
  option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
  if (group.isCheckable()) option.subControls |= QStyle::SC_GroupBoxCheckBox;
  const QRect label = group.style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, &group);
  const int room = group.rect().right() - label.left() + 1;
  const int needed = QFontMetrics(group.font()).horizontalAdvance(text);
  if (needed > room) found.push_back({Describe(group), group.title(), needed, room});
}

inline void CheckComboBox(const QComboBox& combo, std::vector<TextOverflow>& found) {
  const QString text = combo.currentText();
  if (text.isEmpty() || combo.isEditable()) return;
  QStyleOptionComboBox option;
  option.initFrom(&combo);
  option.editable = false;
  option.currentText = text;
  option.frame = combo.hasFrame();
  const QRect field = combo.style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, &combo);
  int room = field.width() - 2;  // the style draws the text a pixel in on each side
  if (!combo.itemIcon(combo.currentIndex()).isNull()) room -= combo.iconSize().width() + 4;
  const int needed = QFontMetrics(combo.font()).horizontalAdvance(text);
  if (needed > room) found.push_back({Describe(combo), text, needed, room});
}

inline void CheckHeader(const QHeaderView& header, std::vector<TextOverflow>& found) {
  const QAbstractItemModel* model = header.model();
  if (!model) return;
  const QFontMetrics metrics(header.font());
  const int margin = header.style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, &header);
  const int extent = header.orientation() == Qt::Horizontal ? header.viewport()->width() : header.viewport()->height();
  for (int section = 0; section < header.count(); ++section) {
    if (header.isSectionHidden(section)) continue;
    const int position = header.sectionViewportPosition(section);
    const int size = header.sectionSize(section);
    if (size <= 0 || position + size <= 0 || position >= extent) continue;
    const QString text = model->headerData(section, header.orientation(), Qt::DisplayRole).toString();
    if (text.isEmpty()) continue;
    int room = (header.orientation() == Qt::Horizontal ? size : header.width()) - 2 * margin;
    if (header.isSortIndicatorShown() && header.sortIndicatorSection() == section)
      room -= header.style()->pixelMetric(QStyle::PM_HeaderMarkSize, nullptr, &header) + margin;
    const int needed = PlainWidth(metrics, text);
    if (needed > room)
      found.push_back({Describe(header) + QStringLiteral(" section %1").arg(section), text, needed, room});
  }
}

// Every cell whose rectangle lies in the viewport: the delegate's own size
// hint is what the text with its icon and margins needs.
inline void CheckItemView(const QAbstractItemView& view, std::vector<TextOverflow>& found) {
  const QAbstractItemModel* model = view.model();
  if (!model) return;
  const QRect viewport = view.viewport()->rect();
  std::vector<QModelIndex> pending{view.rootIndex()};
  int looked = 0;
  while (!pending.empty() && looked < 20000) {
    const QModelIndex parent = pending.back();
    pending.pop_back();
    for (int row = 0; row < model->rowCount(parent); ++row) {
      for (int column = 0; column < model->columnCount(parent); ++column) {
        const QModelIndex index = model->index(row, column, parent);
        ++looked;
        if (column == 0 && model->hasChildren(index)) pending.push_back(index);
        const QRect rect = view.visualRect(index);
        if (!rect.isValid() || !rect.intersects(viewport)) continue;
        const QString text = index.data(Qt::DisplayRole).toString();
        if (text.isEmpty()) continue;
        QStyleOptionViewItem option;
        option.initFrom(view.viewport());
        option.font = view.font();
        option.rect = rect;
        option.features |= QStyleOptionViewItem::HasDisplay;
        if (index.data(Qt::DecorationRole).isValid()) option.features |= QStyleOptionViewItem::HasDecoration;
        option.decorationSize = view.iconSize().isValid() ? view.iconSize() : QSize(16, 16);
        const int needed = view.itemDelegateForIndex(index)->sizeHint(option, index).width();
        if (needed > rect.width())
          found.push_back({Describe(view) + QStringLiteral(" cell %1,%2").arg(row).arg(column), text, needed,
                           rect.width()});
      }
    }
  }
}

}  // namespace text_fits_detail

// Every text of the window (and its visible children) that does not fit.
inline std::vector<TextOverflow> TextOverflows(const QWidget& window) {
  using namespace text_fits_detail;
  std::vector<TextOverflow> found;
  QList<const QWidget*> widgets{&window};
  for (const QWidget* child : window.findChildren<const QWidget*>()) widgets.push_back(child);
  for (const QWidget* widget : widgets) {
    if (widget != &window && !widget->isVisibleTo(&window)) continue;
    if (auto* label = qobject_cast<const QLabel*>(widget)) CheckLabel(*label, found);
    else if (auto* button = qobject_cast<const QAbstractButton*>(widget)) CheckButton(*button, found);
    else if (auto* group = qobject_cast<const QGroupBox*>(widget)) CheckGroupBox(*group, found);
    else if (auto* combo = qobject_cast<const QComboBox*>(widget)) CheckComboBox(*combo, found);
    else if (auto* header = qobject_cast<const QHeaderView*>(widget)) CheckHeader(*header, found);
    else if (auto* view = qobject_cast<const QAbstractItemView*>(widget)) CheckItemView(*view, found);
  }
  return found;
}

// A test failure for each text of the window that does not fit.
inline void ExpectTextFits(const QWidget& window, const QString& name) {
  for (const TextOverflow& overflow : TextOverflows(window)) {
    ADD_FAILURE() << name.toStdString() << ": " << overflow.where.toStdString() << " \"" << overflow.text.toStdString()
                  << "\" needs " << overflow.needed << " px, has " << overflow.room;
  }
}

}  // namespace test_support
