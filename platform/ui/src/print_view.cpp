/*
 * Prints an item view in two passes over one flat list of lines. The titles and rows are first
 * collected as text with their depth, then measured in the printer's font to settle the column
 * widths, and finally drawn line by line. Measuring and drawing must use the same indent and gap,
 * or texts that fit would be cut.
 */
#include "ui/print_view.h"

#include <QHeaderView>
#include <QPainter>
#include <QPrinter>
#include <QTableView>
#include <QTreeView>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

namespace ui {
namespace {

struct Line {
  int depth;
  QStringList cells;
};

QHeaderView* HeaderOf(const QAbstractItemView& view) {
  if (const auto* tree = qobject_cast<const QTreeView*>(&view)) return tree->header();
  if (const auto* table = qobject_cast<const QTableView*>(&view)) return table->horizontalHeader();
  return nullptr;
}

// Walks the model depth first, so a parent's line comes directly before its children's. Children
// are looked up under column 0, and those of a collapsed row are left out. The model must not be
// null; PrintItemView checks that first.
void CollectRows(const QAbstractItemView& view, const QModelIndex& parent, int depth, std::vector<Line>& lines) {
  const QAbstractItemModel& model = *view.model();
  const auto* tree = qobject_cast<const QTreeView*>(&view);
  for (int row = 0; row < model.rowCount(parent); ++row) {
    Line line{depth, {}};
    for (int column = 0; column < model.columnCount(parent); ++column) {
      line.cells << model.index(row, column, parent).data(Qt::DisplayRole).toString();
    }
    lines.push_back(std::move(line));
    const QModelIndex first = model.index(row, 0, parent);
    if (tree && tree->isExpanded(first)) CollectRows(view, first, depth + 1, lines);
  }
}

// The room a text takes, whole pixels rounded up.
int TextWidth(const QFontMetricsF& metrics, const QString& text) {
  return int(std::ceil(metrics.horizontalAdvance(text)));
}

// Narrows the widest of `widths` until their sum fits `room`.
void FitInto(std::vector<int>& widths, int room) {
  int total = std::accumulate(widths.begin(), widths.end(), 0);
  // Each pass cuts one widest column, at most down to the next smaller width. For widths 100, 60,
  // 40 and room 150, the first pass cuts 40 (60, 60, 40) and the second the remaining 10, giving
  // 50, 60, 40.
  while (total > room) {
    const auto widest = std::max_element(widths.begin(), widths.end());
    // Columns never shrink below one pixel, so the loop also ends when the room is smaller than
    // the number of columns.
    if (widest == widths.end() || *widest <= 1) return;
    // Down to the next widest, or by what is still too much.
    int next = 0;
    for (int width : widths) {
      if (width < *widest) next = std::max(next, width);
    }
    const int cut = std::min(total - room, std::max(*widest - next, 1));
    *widest -= cut;
    total -= cut;
  }
}

}  // namespace

bool PrintItemView(const QAbstractItemView& view, QPrinter& printer) {
  const QAbstractItemModel* model = view.model();
  if (model == nullptr) return false;
  const QHeaderView* header = HeaderOf(view);
  const int columns = model->columnCount();
  std::vector<Line> lines;
  if (header && !header->isHidden()) {
    Line titles{0, {}};
    for (int column = 0; column < columns; ++column) {
      titles.cells << model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
    }
    lines.push_back(std::move(titles));
  }
  CollectRows(view, QModelIndex(), 0, lines);

  QPainter painter;
  if (!painter.begin(&printer)) return false;
  const QRect page = painter.viewport();
  // Metrics are tied to the printer's device because its resolution differs from the screen's.
  const QFontMetricsF metrics(painter.font(), painter.device());
  const int lineHeight = int(std::ceil(metrics.lineSpacing()));
  const int indent = int(std::ceil(2 * metrics.averageCharWidth()));
  const int gap = indent;
  // Each column as wide as its widest text in the printer's font, a gap
  // after it; a page too narrow for them all takes from the widest columns
  // first, whose texts are then cut with an ellipsis rather than overlap.
  std::vector<int> widths(std::size_t(std::max(columns, 0)), 0);
  for (const Line& line : lines) {
    for (int column = 0; column < columns && column < line.cells.size(); ++column) {
      // Only the first column carries the indent: at depth 2 with indent and gap 12, a text 50
      // wide needs 24 + 50 + 12 = 86.
      const int shift = column == 0 ? line.depth * indent : 0;
      int& width = widths[std::size_t(column)];
      width = std::max(width, shift + TextWidth(metrics, line.cells[column]) + gap);
    }
  }
  FitInto(widths, page.width());
  int y = 0;
  for (const Line& line : lines) {
    if (y + lineHeight > page.height()) {
      printer.newPage();
      y = 0;
    }
    int x = 0;
    for (int column = 0; column < columns && column < line.cells.size(); ++column) {
      const int shift = column == 0 ? line.depth * indent : 0;
      // Undoes the sum above; in a narrowed column a deep indent can make this negative, so it is
      // clamped to zero below.
      const int room = widths[std::size_t(column)] - shift - gap;
      const QString& cell = line.cells[column];
      const QString text = TextWidth(metrics, cell) <= room ? cell : metrics.elidedText(cell, Qt::ElideRight, std::max(room, 0));
      painter.drawText(QRect(x + shift, y, std::max(room, 0), lineHeight),
                       Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
      x += widths[std::size_t(column)];
    }
    y += lineHeight;
  }
  return painter.end();
}

}  // namespace ui
