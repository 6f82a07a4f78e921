#include "ui/input_blocker.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>

#include <vector>

namespace ui {

class InputBlocker::Filter final : public QObject {
 public:
  Filter() {
    for (QWidget* window : QApplication::topLevelWidgets()) windows_.emplace_back(window);
    qApp->installEventFilter(this);
  }
  ~Filter() override { qApp->removeEventFilter(this); }

 protected:
  bool eventFilter(QObject* receiver, QEvent* event) override {
    if (!IsUserInput(event->type())) return false;
    auto* widget = qobject_cast<QWidget*>(receiver);
    if (widget == nullptr || !WasOpen(widget->window())) return false;
    event->ignore();  // a refused close keeps the window
    return true;
  }

 private:
  static bool IsUserInput(QEvent::Type type) {
    switch (type) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::Wheel:
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
      case QEvent::Shortcut:
      case QEvent::ShortcutOverride:
      case QEvent::ContextMenu:
      case QEvent::Close:
      case QEvent::Drop:
      case QEvent::TouchBegin:
      case QEvent::TouchUpdate:
      case QEvent::TouchEnd:
        return true;
      default:
        return false;
    }
  }
  bool WasOpen(const QWidget* window) const {
    for (const QPointer<QWidget>& open : windows_) {
      if (open == window) return true;
    }
    return false;
  }

  std::vector<QPointer<QWidget>> windows_;
};

InputBlocker::InputBlocker() : filter_(std::make_unique<Filter>()) {}
InputBlocker::~InputBlocker() = default;

}  // namespace ui
