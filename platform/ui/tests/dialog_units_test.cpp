// Dialog units and twips to pixels, rounded as the platform rounds.
#include <gtest/gtest.h>

#include "ui/dialog_units.h"

namespace {

// Pins the conversions between layout units and pixels to worked numbers. MulDiv moves halves away
// from zero, so 7 * 6 / 4 = 10.5 gives 11. A zero divisor or a result beyond int gives -1, as with
// 2000000000 * 3 / 2.
TEST(DialogUnits, MulDivRoundsHalfAwayFromZeroAndAnswersMinusOneWhenItCannot) {
  struct Case {
    int a, b, c, expected;
  };
  const Case cases[] = {
      {7, 6, 4, 11},  {6, 6, 4, 9},   {-7, 6, 4, -11}, {7, -6, 4, -11}, {199, 13, 8, 323},
      {5, 13, 8, 8},  {3, 13, 8, 5},  {1, 1, 0, -1},   {2000000000, 3, 2, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(ui::MulDiv(c.a, c.b, c.c), c.expected) << c.a << "*" << c.b << "/" << c.c;
}

TEST(DialogUnits, TemplateRectanglesMapEdgeByEdge) {
  // The property page: 350 x 199 units; its "Notes:" group and its picture.
  EXPECT_EQ(ui::MapDialogSize(QSize(350, 199)), QSize(525, 323));
  // The far edge is mapped and the near one subtracted: bottom 7 + 82 = 89 gives 144.6, so 145,
  // and 145 - 11 = 134. Scaling the height 82 alone would give 133.
  EXPECT_EQ(ui::MapDialogRect(QRect(7, 7, 210, 82)), QRect(11, 11, 315, 134));
  EXPECT_EQ(ui::MapDialogRect(QRect(223, 7, 120, 185)), QRect(335, 11, 180, 301));
  EXPECT_EQ(ui::MapDialogRect(QRect(8, 8, 50, 14), ui::DialogBaseUnits{7, 16}), QRect(14, 16, 88, 28));
}

TEST(DialogUnits, TemplatePixelWidthsScaleWithTheAverageCharacterWidth) {
  EXPECT_EQ(ui::ScaleTemplateWidth(70, ui::kTemplateBaseUnits), 70);
  EXPECT_EQ(ui::ScaleTemplateWidth(70, ui::DialogBaseUnits{7, 13}), 82);
  EXPECT_EQ(ui::ScaleTemplateWidth(40, ui::DialogBaseUnits{5, 11}), 33);
}

TEST(DialogUnits, TwipsArePointTwentieths) {
  EXPECT_EQ(ui::TwipsToPixels(1440, 96), 96);
  EXPECT_EQ(ui::TwipsToPixels(15, 96), 1);
  // 160 twips * 96 / 1440 = 10.67, so 11.
  EXPECT_EQ(ui::TwipsToPixels(8 * ui::kTwipsPerPoint, 96), 11);  // 8 points
  EXPECT_EQ(ui::PixelsToTwips(1, 96), 15);
  EXPECT_EQ(ui::PixelsToTwips(100, 120), 1200);
}

}  // namespace
