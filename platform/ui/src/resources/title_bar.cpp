#include "ui/title_bar.h"

#include <QFontMetrics>
#include <QWidget>

namespace ui {

int TitleBarWidth(const QWidget& window) {
  QFont font = window.font();
  font.setBold(true);
  font.setPointSizeF(font.pointSizeF() + 2);
  // The icon, the three buttons and the margins a manager keeps about a
  // centred title take about five times the bar's height.
  constexpr int kBarHeight = 24;
  constexpr int kFrameParts = 5;
  return QFontMetrics(font).horizontalAdvance(window.windowTitle()) + kFrameParts * kBarHeight;
}

}  // namespace ui
