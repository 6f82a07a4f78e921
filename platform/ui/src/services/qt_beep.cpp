#include <QApplication>

#include "desktop_services.h"

namespace ui {

// The desktop has one bell; the pitch and length asked for are not its to choose.
void QtBeep::Beep(DWORD, DWORD) { QApplication::beep(); }

}  // namespace ui
