#include "ui/off_thread_call.h"

#include <QApplication>
#include <QCursor>
#include <QEventLoop>

#include <exception>
#include <thread>

#include "com/apartment.h"
#include "ui/input_blocker.h"

namespace ui {

void CallOffGuiThread(const std::function<void()>& work) {
  const InputBlocker busy;
  QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
  struct Restore {
    ~Restore() { QApplication::restoreOverrideCursor(); }
  } restore;

  QEventLoop loop;
  std::exception_ptr failure;
  std::thread worker([&] {
    const HRESULT joined = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    try {
      work();
    } catch (...) {
      failure = std::current_exception();
    }
    if (SUCCEEDED(joined)) CoUninitialize();
    // Queued: an end before the loop runs is still seen by it.
    QMetaObject::invokeMethod(&loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
  });
  loop.exec(QEventLoop::AllEvents);
  worker.join();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace ui
