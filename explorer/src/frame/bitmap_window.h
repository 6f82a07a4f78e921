// A child window that paints one bitmap resource at its top left corner (the
// toolbar's logo); a missing bitmap leaves it blank, of zero size.
#pragma once

#include <QPixmap>
#include <QWidget>

#include "wintypes/wintypes.h"

namespace explorer {

class CBitmapWnd : public QWidget {
 public:
  // Loads the bitmap with the grey of its palette replaced by the button face.
  CBitmapWnd(QWidget* parent, UINT bitmapId, int controlId);
  QSize BitmapSize() const { return bitmap_.size(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QPixmap bitmap_;
};

}  // namespace explorer
