#include "ui/off_thread_call.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <atomic>
#include <exception>
#include <thread>

#include "com/apartment.h"
#include "com/com_ptr.h"
#include "com/error_info.h"
#include "kernel/cancelled_requests.h"
#include "ui/input_blocker.h"
#include "ui/wait_cursor.h"

namespace ui {
namespace {

// Runs `work` on a thread of the multithreaded apartment while the GUI
// thread turns its loop; rethrows what it threw, with its error object.
void RunOffThread(const std::function<void()>& work) {
  QEventLoop loop;
  std::exception_ptr failure;
  CComPtr<IErrorInfo> errorObject;
  std::thread worker([&] {
    const HRESULT joined = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    try {
      work();
    } catch (...) {
      failure = std::current_exception();
      // A failed model call leaves its texts with the thread that made it.
      GetErrorInfo(0, &errorObject);
    }
    if (SUCCEEDED(joined)) CoUninitialize();
    // Queued: an end before the loop runs is still seen by it.
    QMetaObject::invokeMethod(&loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
  });
  loop.exec(QEventLoop::AllEvents);
  worker.join();
  if (!failure) return;
  SetErrorInfo(0, errorObject.Get());
  std::rethrow_exception(failure);
}

// The call's window: its step, a busy bar with the seconds taken, Cancel.
class ProgressWindow final : public QDialog, public OffThreadSteps {
 public:
  ProgressWindow(const OffThreadProgress& progress, QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("OffThreadProgress"));
    setWindowTitle(QString::fromStdString(progress.caption));
    setAttribute(Qt::WA_DeleteOnClose, false);
    step_ = new QLabel(QString::fromStdString(progress.text));
    step_->setWordWrap(true);
    step_->setMinimumWidth(360);
    bar_ = new QProgressBar;
    bar_->setRange(0, 0);  // busy: a model call tells no fraction
    bar_->setTextVisible(false);
    elapsed_ = new QLabel;
    cancel_ = new QPushButton(QString::fromUtf8(kCancelButtonText));
    // Keys typed for another window must never press it: it is no default
    // button and takes no focus, so only a click (or an Escape given to
    // this window) cancels.
    cancel_->setAutoDefault(false);
    cancel_->setFocusPolicy(Qt::NoFocus);
    connect(cancel_, &QPushButton::clicked, this, [this] { AskToCancel(); });
    auto* row = new QHBoxLayout;
    row->addWidget(elapsed_, 1);
    row->addWidget(cancel_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(step_);
    layout->addWidget(bar_);
    layout->addLayout(row);
    clock_.start();
    ShowElapsed();
    connect(&tick_, &QTimer::timeout, this, [this] { ShowElapsed(); });
    tick_.start(250);
  }

  bool Cancelled() const override { return cancelled_; }
  // What the work's thread looks at between its waits on a unit.
  const std::atomic<bool>& CancelMark() const { return cancelled_; }
  void Undo(const std::function<void()>& undo) override {
    const kernel::UncancellableRequests whole;
    try {
      undo();
    } catch (...) {
      undoFailed_ = true;
      throw;
    }
  }
  // An undo failed: that failure is the call's, Cancel or not.
  bool UndoFailed() const { return undoFailed_; }
  void Step(const std::string& text) override {
    QMetaObject::invokeMethod(
        this,
        [this, shown = QString::fromStdString(text)] {
          if (!cancelled_) step_->setText(shown);
        },
        Qt::QueuedConnection);
  }

  // Input the blocked windows refused: this window, which holds them,
  // comes into view, but the keys stay with the window the user chose.
  void ComeForward() { raise(); }

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() == Qt::Key_Escape) {
      AskToCancel();
      return;
    }
    QDialog::keyPressEvent(event);
  }
  void closeEvent(QCloseEvent* event) override {
    // The window goes when the work has ended; closing it asks to cancel.
    AskToCancel();
    event->ignore();
  }

 private:
  void AskToCancel() {
    if (cancelled_) return;
    cancelled_ = true;
    step_->setText(QString::fromUtf8(kCancellingText));
    cancel_->setEnabled(false);
  }
  void ShowElapsed() {
    elapsed_->setText(QStringLiteral("%1 s").arg(clock_.elapsed() / 1000));
  }

  QLabel* step_;
  QProgressBar* bar_;
  QLabel* elapsed_;
  QPushButton* cancel_;
  QElapsedTimer clock_;
  QTimer tick_;
  std::atomic<bool> cancelled_{false};
  std::atomic<bool> undoFailed_{false};
};

}  // namespace

void CallOffGuiThread(const std::function<void()>& work) {
  InputBlocker::Options options;
  options.keepLeaving = true;
  const InputBlocker busy(std::move(options));
  const WaitCursor wait;
  RunOffThread(work);
}

bool CallOffGuiThread(const std::function<void(OffThreadSteps&)>& work, const OffThreadProgress& progress) {
  QWidget* owner = QApplication::activeWindow();
  QPointer<ProgressWindow> window;
  InputBlocker::Options options;
  options.keepLeaving = true;
  options.refused = [&window] {
    if (window) window->ComeForward();
  };
  bool cancelled = false;
  {
    // The window opens after the blocker, which thus leaves it its input.
    const InputBlocker busy(std::move(options));
    window = new ProgressWindow(progress, owner);
    struct Remove {
      QPointer<ProgressWindow>& window;
      ~Remove() { delete window.data(); }
    } remove{window};
    window->show();
    window->raise();
    window->activateWindow();
    const WaitCursor wait;
    ProgressWindow& steps = *window;
    try {
      RunOffThread([&steps, &work] {
        // Only this thread's requests are given up, and only while the work lasts.
        const kernel::CancellableRequests marked(steps.CancelMark());
        work(steps);
      });
    } catch (...) {
      // A request broken off by the Cancel fails its model call: given up, not an error.
      if (!steps.Cancelled() || steps.UndoFailed()) throw;
    }
    cancelled = window->Cancelled();
  }
  return !cancelled;
}

}  // namespace ui
