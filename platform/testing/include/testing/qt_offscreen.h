// GUI tests: one application on the offscreen platform (unless the caller
// chose another, as the runs under Xvfb do), with the Fusion style, 96 dots
// per inch and a Debian-packaged font, so that texts and geometry are the
// same on every machine; bounded waits that serve the GUI; and a window's
// picture saved as a PNG. Needs Qt Widgets, which a GUI test links anyway.
#pragma once

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QStyleFactory>
#include <QTimer>
#include <QWidget>

#include <chrono>

#include "testing/wait_until.h"

namespace test_support {

inline QApplication& OffscreenApp() {
  static int argc = 1;
  static char name[] = "quendo-gui-test";
  static char* argv[] = {name, nullptr};
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (qEnvironmentVariableIsEmpty("QT_FONT_DPI")) qputenv("QT_FONT_DPI", "96");
  // Never destroyed: destroying it among the exit handlers crashes in Qt's
  // teardown of its input devices once a test has sent input events.
  static QApplication& app = *new QApplication(argc, argv);
  static const bool configured = [] {
    QApplication::setStyle(QStyleFactory::create("Fusion"));
    QApplication::setFont(QFont("DejaVu Sans", 8));
    return true;
  }();
  (void)configured;
  return app;
}

// Serves the GUI until done() holds or `ms` milliseconds pass; answers done().
template <class Done>
bool WaitUntilServed(Done done, int ms = 10000) {
  return WaitUntil(done, std::chrono::milliseconds(ms), [](std::chrono::microseconds slice) {
    QTimer tick;  // wakes the loop to look again
    tick.start(std::chrono::ceil<std::chrono::milliseconds>(slice));
    QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  });
}

// The window as it is drawn now, as a PNG file (its folder made when missing).
inline bool SaveScreenshot(QWidget& window, const QString& path) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  return window.grab().save(path, "PNG");
}

}  // namespace test_support
