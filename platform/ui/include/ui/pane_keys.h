// The keys a pane of a window (a tree, a list, a table) answers as the
// platform's other applications do. The Menu key and Shift+F10 ask for the
// pane's context menu: the pane gets a keyboard context-menu event
// (QContextMenuEvent::Keyboard), the one the window system sends for the
// Menu key, so a pane opens its menu from one handler for the mouse and
// the keys alike. Tab and Shift+Tab move the focus out of the pane to the
// next or previous one, never from cell to cell.
#pragma once

#include <QPoint>

class QAbstractItemView;
class QContextMenuEvent;

namespace ui {

// Gives `view` the keys above; the view keeps them for its life.
void UsePaneKeys(QAbstractItemView& view);

// Where a context menu asked for by key opens on `view`, in screen
// coordinates: below its current item, or at the top left of its viewport
// when it has none.
QPoint KeyboardMenuPosition(const QAbstractItemView& view);

// Where the context menu `event` asks for opens on `view`, in screen
// coordinates: at the pointer for the mouse; for the keys, the current item
// is scrolled into view first, so that the menu opens below it as above.
QPoint ContextMenuPosition(QAbstractItemView& view, const QContextMenuEvent& event);

}  // namespace ui
