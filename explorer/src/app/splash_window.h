// The start-up picture: a borderless window of exactly the picture's size in
// the middle of the screen, painted at once, for the life of the object.
#pragma once

#include <QPixmap>
#include <QWidget>

namespace explorer {

class CSplashWnd : public QWidget {
 public:
  CSplashWnd();
  // Shows the window and paints it before returning.
  void Create();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QPixmap bitmap_;
};

}  // namespace explorer
