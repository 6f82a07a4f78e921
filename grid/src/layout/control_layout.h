// Where the grid control's children go: the title strip across the top, the
// tree left of the splitter, the spreadsheet right of it, the status bar at
// the bottom. Pixels at 96 dots per inch, so the designed twips read 15 to the
// pixel: a 300-twip title strip, a 270-twip status bar, a 40-twip splitter bar.
#pragma once

#include <QRect>

namespace lumetra {

inline constexpr int kTitleStripHeight = 20;
inline constexpr int kStatusBarHeight = 18;
inline constexpr int kSplitterWidth = 3;
inline constexpr int kTitleInset = 1;        // title 1 starts this far into the spreadsheet's width
inline constexpr int kMinimumControlWidth = 200;
inline constexpr int kDefaultSplitterPercent = 32;

struct LayoutInput {
  int width = 0;   // the control's inner size
  int height = 0;
  int splitterX = 0;  // the tree's width; the splitter bar's left edge
  bool titles = false;
  bool statusBar = false;
};

struct LayoutResult {
  QRect tree, grid, splitter, titleStrip, title0, title1, statusBar;
};

LayoutResult LayOut(const LayoutInput& input);

// The tree's width for `percent` of the control's width (1 to 100).
int SplitterX(int percent, int width);
// The tree's width in percent, rounded to the nearest, a half to the even one.
int SplitterPercent(int treeWidth, int width);

}  // namespace lumetra
