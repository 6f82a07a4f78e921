/*
 * Loads the bitmap on construction; Create then sizes and centres the window around it.
 */
#include "app/splash_window.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

#include "frame/command_ids.h"
#include "ui/bitmap_resources.h"

namespace explorer {

CSplashWnd::CSplashWnd() : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint) {
  // Qt erases no background here, so the picture has to cover the window.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setCursor(Qt::BlankCursor);
  if (const auto image = ui::LoadBitmap(IDB_SPLASH, false)) bitmap_ = QPixmap::fromImage(*image);
}

void CSplashWnd::Create() {
  const QSize size = bitmap_.size();
  const QRect screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry() : QRect();
  setGeometry((screen.width() - size.width()) / 2, (screen.height() - size.height()) / 2, size.width(), size.height());
  show();
  // show() leaves painting to the event loop; repaint() paints before Create returns.
  repaint();
}

void CSplashWnd::paintEvent(QPaintEvent*) { QPainter(this).drawPixmap(0, 0, bitmap_); }

}  // namespace explorer
