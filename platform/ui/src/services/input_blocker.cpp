/*
 * Swallows user input to the windows that were open when the blocker was made, for as long as it
 * lives. An application-wide event filter does the work, and windows opened later keep their
 * input. If asked to, it remembers refused close requests and Escape presses and delivers them
 * after its own end, through the event loop.
 */
#include "ui/input_blocker.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>

#include <vector>

namespace ui {

class InputBlocker::Filter final : public QObject {
 public:
  explicit Filter(Options options) : options_(std::move(options)) {
    // Guarded pointers, so that a window destroyed meanwhile reads as null and cannot be mistaken
    // for a new one at the same address.
    for (QWidget* window : QApplication::topLevelWidgets()) windows_.emplace_back(window);
    qApp->installEventFilter(this);
  }
  ~Filter() override {
    qApp->removeEventFilter(this);
    if (kept_.empty()) return;
    // After the handler that made the call has returned: by then the window
    // shows what the call left, and a window the call closed is left alone.
    QMetaObject::invokeMethod(
        qApp,
        [kept = std::move(kept_)] {
          // The list was moved into this lambda, as the filter is gone by the time it runs.
          for (const Kept& wish : kept) {
            if (!wish.target || !wish.target->window()->isVisible()) continue;
            if (wish.close) {
              wish.target->window()->close();
              continue;
            }
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(wish.target, &press);
            // The press may have closed and destroyed the target, so it is checked again before
            // the release.
            if (wish.target) QApplication::sendEvent(wish.target, &release);
          }
        },
        Qt::QueuedConnection);
  }

 protected:
  // Returning true stops the event here; false lets it go on to its receiver. Receivers that are
  // not widgets are let through.
  bool eventFilter(QObject* receiver, QEvent* event) override {
    if (!IsUserInput(event->type())) return false;
    auto* widget = qobject_cast<QWidget*>(receiver);
    if (widget == nullptr || !WasOpen(widget->window())) return false;
    if (options_.keepLeaving) Keep(widget, *event);
    // These three accompany a press that is reported itself, so one key or click does not call the
    // hook twice.
    if (options_.refused && event->type() != QEvent::KeyRelease && event->type() != QEvent::ShortcutOverride &&
        event->type() != QEvent::MouseButtonRelease) {
      options_.refused();
    }
    event->ignore();  // a refused close keeps the window
    return true;
  }

 private:
  // One wish to leave: a close request when `close` is set, otherwise an Escape for the widget
  // that had it.
  struct Kept {
    QPointer<QWidget> target;
    bool close;
  };

  void Keep(QWidget* widget, const QEvent& event) {
    // A close request reaches the window itself; a key, the widget that has the focus.
    if (event.type() == QEvent::Close && widget->isWindow()) {
      kept_.push_back({widget, true});
      return;
    }
    if (event.type() != QEvent::KeyPress) return;
    const auto& key = static_cast<const QKeyEvent&>(event);
    // Repeats of a held key are left out, so holding Escape down is kept as one wish and later
    // closes no more than one press would.
    if (key.key() == Qt::Key_Escape && key.modifiers() == Qt::NoModifier && !key.isAutoRepeat()) {
      kept_.push_back({widget, false});
    }
  }

  // Whatever is not listed, such as painting and timers, passes, so blocked windows still redraw.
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

  Options options_;
  std::vector<QPointer<QWidget>> windows_;
  std::vector<Kept> kept_;
};

InputBlocker::InputBlocker() : InputBlocker(Options{}) {}
InputBlocker::InputBlocker(Options options) : filter_(std::make_unique<Filter>(std::move(options))) {}
// Defined here because destroying the unique_ptr needs the complete Filter; that destruction lifts
// the block and queues the kept wishes.
InputBlocker::~InputBlocker() = default;

}  // namespace ui
