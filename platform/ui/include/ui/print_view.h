// The standard printing of a list or tree view: its rows as text, page
// after page.
#pragma once

class QAbstractItemView;
class QPrinter;

namespace ui {

// Prints the view's shown header and rows, each cell at its column's place
// scaled to the page's width, a tree's children indented under a parent that
// is expanded. False when the printer cannot start.
bool PrintItemView(const QAbstractItemView& view, QPrinter& printer);

}  // namespace ui
