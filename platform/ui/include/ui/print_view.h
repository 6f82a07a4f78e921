// The standard printing of a list or tree view: its rows as text, page
// after page.
#pragma once

class QAbstractItemView;
class QPrinter;

namespace ui {

// Prints the view's shown header and rows, each column as wide as its
// widest text in the printer's font (on a page too narrow, the widest
// columns give way and their texts end in an ellipsis: texts never overlap),
// a tree's children indented under a parent that is expanded. False when
// the printer cannot start.
bool PrintItemView(const QAbstractItemView& view, QPrinter& printer);

}  // namespace ui
