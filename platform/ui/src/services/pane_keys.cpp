#include "ui/pane_keys.h"

#include <QAbstractItemView>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QKeyEvent>

namespace ui {

namespace {

// The Menu key alone, or Shift+F10.
bool IsContextMenuKey(const QKeyEvent& event) {
  const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
  return (event.key() == Qt::Key_Menu && modifiers == Qt::NoModifier) ||
         (event.key() == Qt::Key_F10 && modifiers == Qt::ShiftModifier);
}

// Turns the context-menu keys into the keyboard context-menu event. The
// window system sends that event itself for the Menu key before the key
// reaches the pane, and the menu it opens then takes the key: the pane
// never sees the same key twice.
class ContextMenuKeys final : public QObject {
 public:
  explicit ContextMenuKeys(QAbstractItemView& view) : QObject(&view), view_(view) {}

 protected:
  // Installed on the view alone: every event it sees is the view's.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (!IsContextMenuKey(*key)) return false;
    const QPoint global = KeyboardMenuPosition(view_);
    QContextMenuEvent menu(QContextMenuEvent::Keyboard, view_.mapFromGlobal(global), global, key->modifiers());
    QCoreApplication::sendEvent(&view_, &menu);
    return true;
  }

 private:
  QAbstractItemView& view_;
};

}  // namespace

void UsePaneKeys(QAbstractItemView& view) {
  view.setTabKeyNavigation(false);
  view.installEventFilter(new ContextMenuKeys(view));
}

QPoint KeyboardMenuPosition(const QAbstractItemView& view) {
  const QModelIndex current = view.currentIndex();
  const QRect item = current.isValid() ? view.visualRect(current) : QRect();
  return view.viewport()->mapToGlobal(item.isValid() ? item.bottomLeft() : QPoint(0, 0));
}

QPoint ContextMenuPosition(QAbstractItemView& view, const QContextMenuEvent& event) {
  if (event.reason() == QContextMenuEvent::Mouse) return event.globalPos();
  if (const QModelIndex current = view.currentIndex(); current.isValid()) view.scrollTo(current);
  return KeyboardMenuPosition(view);
}

}  // namespace ui
