#include "ui/title_bar.h"

#include <QFontMetrics>
#include <QWidget>

namespace ui {

int TitleBarWidth(const QWidget& window) {
  QFont font = window.font();
  font.setBold(true);
  font.setPointSizeF(font.pointSizeF() + 2);
  constexpr int kBarHeight = 24;
  constexpr int kIconAndButtons = 4;
  return QFontMetrics(font).horizontalAdvance(window.windowTitle()) + kIconAndButtons * kBarHeight;
}

}  // namespace ui
