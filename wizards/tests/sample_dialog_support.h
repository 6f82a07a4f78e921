// What the sample-program tests share: a GUI on the offscreen platform, and
// the boxes and shell calls the programs make, recorded instead of shown.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <initializer_list>
#include <string>
#include <vector>

#include "QvnHelpers.h"
#include "testing/wait_until.h"

namespace sample_test {

inline QApplication& App() {
  static int argc = 1;
  static char name[] = "sample-test";
  static char* argv[] = {name, nullptr};
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static QApplication app(argc, argv);
  return app;
}

struct Box {
  std::string text;
  std::string caption;
  QvnBoxIcon icon;
};

// Records every box and shell call for the life of the object.
class Recorder {
 public:
  Recorder() {
    SetQvnMessageBox([this](const std::string& text, const std::string& caption, QvnBoxIcon icon) {
      boxes.push_back({text, caption, icon});
    });
    SetQvnShellOpen([this](const std::string& program, const std::string& file) {
      shellCalls.push_back(program + " " + file);
    });
  }
  ~Recorder() {
    SetQvnMessageBox(nullptr);
    SetQvnShellOpen(nullptr);
  }
  std::vector<Box> boxes;
  std::vector<std::string> shellCalls;
};

// Serves the GUI until done() holds or `ms` milliseconds pass; answers done().
template <class Done>
bool WaitUntil(Done done, int ms = 10000) {
  return test_support::WaitUntil(done, std::chrono::milliseconds(ms), [](std::chrono::microseconds slice) {
    QTimer tick;  // wakes the loop to look again
    tick.start(std::chrono::ceil<std::chrono::milliseconds>(slice));
    QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  });
}

// The window as it is drawn now, as a PNG file.
inline bool SaveScreenshot(QWidget& window, const QString& path) { return window.grab().save(path, "PNG"); }

// A button of the dialog template: its caption, place and first state.
struct ButtonSpec {
  const char* name;
  const char* caption;
  QRect geometry;
  bool enabled;
};

inline void ExpectButtons(QWidget& dialog, std::initializer_list<ButtonSpec> buttons) {
  for (const ButtonSpec& b : buttons) {
    auto* button = dialog.findChild<QPushButton*>(b.name);
    ASSERT_NE(button, nullptr) << b.name;
    EXPECT_EQ(button->text(), b.caption);
    EXPECT_EQ(button->geometry(), b.geometry) << b.name;
    EXPECT_EQ(button->isEnabled(), b.enabled) << b.name;
  }
}

// A control's geometry as the template's dialog units give it.
inline QRect Pixels(int x, int y, int cx, int cy) { return QRect(x * 6 / 4, y * 13 / 8, cx * 6 / 4, cy * 13 / 8); }

}  // namespace sample_test
