// What the views need of the main frame: the status bar's message pane and
// acquisition controls, and the arrangement of the child windows. The frame
// implements it; tests record the calls.
#pragma once

#include <string>

#include "wintypes/wintypes.h"

class QWidget;

namespace explorer {

class ViewFrame {
 public:
  virtual ~ViewFrame() = default;

  // Pane 0 of the status bar (the message pane), repainted at once.
  virtual void SetMessagePaneText(const std::string& text) = 0;
  // The status bar's acquisition controls: the progress bar, the status
  // text and the scan count text.
  virtual void SetProgressRange(LONG lower, LONG upper) = 0;
  virtual void SetProgressPos(LONG position) = 0;
  virtual void SetStatusText(const std::string& text) = 0;
  virtual void SetScanCountText(const std::string& text) = 0;
  // Tiles the child windows of the main frame horizontally.
  virtual void TileHorizontally() = 0;
  // Shows the child window that holds `view` maximised and brings it to the top.
  virtual void ShowMaximisedOnTop(QWidget& view) = 0;
};

}  // namespace explorer
