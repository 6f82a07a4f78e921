// While it lives, the applet's notices are message boxes (through the
// current services, so tests answer them).
#pragma once

#include "applet/notice.h"

namespace applet::gui {

class NoticeBoxes {
 public:
  NoticeBoxes();
  ~NoticeBoxes();
  NoticeBoxes(const NoticeBoxes&) = delete;
  NoticeBoxes& operator=(const NoticeBoxes&) = delete;

 private:
  NoticeSink previous_;
};

}  // namespace applet::gui
