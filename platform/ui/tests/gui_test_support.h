// What the window tests share: acting on a modal window or popup once it is
// up (bounded), and the folder the pictures go to.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <functional>

#include "testing/qt_offscreen.h"

namespace ui_test {

inline QString Artifact(const char* name) { return QStringLiteral(QUENDO_ARTIFACTS_DIR "/") + name; }

// Calls `act` with the active modal window or popup as soon as one is shown
// (the caller then enters the call that shows it). Gives up after ten
// seconds, failing the test and closing every window so the call returns.
inline void WhenShown(std::function<void(QWidget&)> act) {
  auto* timer = new QTimer;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  QObject::connect(timer, &QTimer::timeout, [timer, act, deadline] {
    QWidget* shown = QApplication::activePopupWidget();
    if (!shown) shown = QApplication::activeModalWidget();
    if (shown && shown->isVisible()) {
      timer->stop();
      timer->deleteLater();
      act(*shown);
    } else if (std::chrono::steady_clock::now() > deadline) {
      timer->stop();
      timer->deleteLater();
      ADD_FAILURE() << "no modal window or popup came up";
      QApplication::closeAllWindows();
    }
  });
  timer->start(5);
}

}  // namespace ui_test
