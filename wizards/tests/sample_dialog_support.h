// What the sample-program tests share: the boxes and shell calls the
// programs make, recorded instead of shown (the GUI itself comes from
// testing/qt_offscreen.h).
#pragma once

#include <gtest/gtest.h>

#include <QPushButton>
#include <QWidget>

#include <initializer_list>
#include <string>
#include <vector>

#include "QvnHelpers.h"
#include "testing/qt_offscreen.h"

namespace sample_test {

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

// A control's geometry as the template's dialog units give it, each edge
// rounded, in the units of the font that stands in for the template's "MS
// Sans Serif" here: 8-point DejaVu Sans, 7 x 13 (the template's font gave 6 x 13).
inline QRect Pixels(int x, int y, int cx, int cy) {
  const auto across = [](int units) { return (units * 7 + 2) / 4; };
  const auto down = [](int units) { return (units * 13 + 4) / 8; };
  return QRect(QPoint(across(x), down(y)), QPoint(across(x + cx) - 1, down(y + cy) - 1));
}

}  // namespace sample_test
