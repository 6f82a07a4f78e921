/*
 * Loads the picture once, at construction, and paints it unscaled; the widget starts with no area,
 * so its owner must give it a geometry before anything shows.
 */
#include "frame/bitmap_window.h"

#include <QPainter>

#include "ui/bitmap_resources.h"

namespace explorer {

CBitmapWnd::CBitmapWnd(QWidget* parent, UINT bitmapId, int controlId) : QWidget(parent) {
  setObjectName(QString::number(controlId));
  if (const auto image = ui::LoadBitmap(bitmapId, true)) bitmap_ = QPixmap::fromImage(*image);
  resize(0, 0);
}

void CBitmapWnd::paintEvent(QPaintEvent*) {
  if (bitmap_.isNull()) return;
  QPainter(this).drawPixmap(0, 0, bitmap_);
}

}  // namespace explorer
