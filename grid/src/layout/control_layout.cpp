/*
 * Splits the control's inner size into child rectangles and converts the splitter position between
 * pixels and percent.
 */
#include "layout/control_layout.h"

#include <cmath>

namespace lumetra {

// The title and status rectangles are filled in even when their flags are off; the flags change
// only top and height. For 640 by 480 with both on and splitterX 200, the grid lies at (203, 20),
// 437 wide and 442 high.
LayoutResult LayOut(const LayoutInput& in) {
  LayoutResult out;
  const int top = in.titles ? kTitleStripHeight : 0;
  const int height = in.height - (in.titles ? kTitleStripHeight : 0) - (in.statusBar ? kStatusBarHeight : 0);
  const int gridLeft = in.splitterX + kSplitterWidth;
  const int gridWidth = in.width - (in.splitterX + kSplitterWidth);
  out.tree = QRect(0, top, in.splitterX, height);
  out.grid = QRect(gridLeft, top, gridWidth, height);
  out.splitter = QRect(in.splitterX, top, kSplitterWidth, height);
  out.titleStrip = QRect(0, 0, in.width, kTitleStripHeight);
  out.title0 = QRect(0, 0, in.splitterX, kTitleStripHeight);
  out.title1 = QRect(gridLeft + kTitleInset, 0, gridWidth - 2 * kTitleInset, kTitleStripHeight);
  out.statusBar = QRect(0, in.height - kStatusBarHeight, in.width, kStatusBarHeight);
  return out;
}

int SplitterX(int percent, int width) { return static_cast<int>(std::lround(percent / 100.0 * width)); }

int SplitterPercent(int treeWidth, int width) {
  if (width <= 0) return 0;
  return static_cast<int>(std::nearbyint(static_cast<double>(treeWidth) / width * 100.0));  // ties to even
}

}  // namespace lumetra
