#include "ui/apartment_pump.h"

#include <QApplication>
#include <QTimer>

#include "com/apartment.h"
#include "com/message_queue.h"

namespace ui {

void InstallApartmentPump() {
  com::SetApartmentWakeHook([] {
    QMetaObject::invokeMethod(qApp, [] { com::PumpPending(); }, Qt::QueuedConnection);
  });
  // With nothing queued for the thread, a waiting call serves the GUI once,
  // waking at the latest after a tick to look at what it waits for again.
  com::SetThreadIdleWait([] {
    QTimer tick;
    tick.start(10);
    QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  });
}

void RemoveApartmentPump() {
  com::SetThreadIdleWait(nullptr);
  com::SetApartmentWakeHook(nullptr);
}

}  // namespace ui
