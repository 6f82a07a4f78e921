#include "ui/print_view.h"

#include <QHeaderView>
#include <QPainter>
#include <QPrinter>
#include <QTableView>
#include <QTreeView>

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
  const QFontMetrics metrics = painter.fontMetrics();
  const int lineHeight = metrics.lineSpacing();
  const int indent = 2 * metrics.averageCharWidth();
  // The columns keep the view's proportions across the page.
  std::vector<int> widths;
  for (int column = 0; column < columns; ++column) {
    widths.push_back(header && header->sectionSize(column) > 0 ? header->sectionSize(column) : 100);
  }
  const double scale = double(page.width()) / std::max(1, std::accumulate(widths.begin(), widths.end(), 0));
  int y = 0;
  for (const Line& line : lines) {
    if (y + lineHeight > page.height()) {
      printer.newPage();
      y = 0;
    }
    double x = 0;
    for (int column = 0; column < columns && column < line.cells.size(); ++column) {
      const int shift = column == 0 ? line.depth * indent : 0;
      const QRect cell(int(x) + shift, y, int(widths[std::size_t(column)] * scale) - shift, lineHeight);
      painter.drawText(cell, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, line.cells[column]);
      x += widths[std::size_t(column)] * scale;
    }
    y += lineHeight;
  }
  return painter.end();
}

}  // namespace ui
