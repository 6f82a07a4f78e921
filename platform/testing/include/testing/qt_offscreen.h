// GUI tests (GoogleTest programs): one application on the offscreen platform
// (unless the caller chose another, as the runs under Xvfb do), with the
// Fusion style, 96 dots per inch and a Debian-packaged font, so that texts
// and geometry are the same on every machine; bounded waits that serve the
// GUI; and a window's picture saved as a PNG. Needs Qt Widgets, which a GUI
// test links anyway.
#pragma once

#include <gtest/gtest.h>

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

// Deletes the application when the tests have run, while Qt's own statics
// are all still there: deleted among the exit handlers instead, it would
// outlive the registry of the input devices that test events create.
class OffscreenAppTeardown : public ::testing::Environment {
 public:
  explicit OffscreenAppTeardown(QApplication* app) : app_(app) {}
  void TearDown() override { delete app_; }

 private:
  QApplication* app_;
};

inline QApplication& OffscreenApp() {
  static int argc = 1;
  static char name[] = "quendo-gui-test";
  static char* argv[] = {name, nullptr};
  static QApplication* const app = [] {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QT_FONT_DPI")) qputenv("QT_FONT_DPI", "96");
    auto* created = new QApplication(argc, argv);
    QApplication::setStyle(QStyleFactory::create("Fusion"));
    QApplication::setFont(QFont("DejaVu Sans", 8));
    ::testing::AddGlobalTestEnvironment(new OffscreenAppTeardown(created));
    return created;
  }();
  return *app;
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
