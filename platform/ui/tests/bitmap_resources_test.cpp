// Bitmap resources and the substitution of their grey.
#include <gtest/gtest.h>

#include <QPalette>

#include <stdexcept>

#include "testing/qt_offscreen.h"
#include "ui/bitmap_resources.h"

namespace {

// Adds pictures under numeric ids and loads them back, with and without the grey substitution. The
// application palette set first supplies the replacement colour. The replacement is made in the
// loaded picture, so one stored bitmap serves both kinds of load.
TEST(Bitmaps, OnlyTheExactGreyOfAColourTableTakesTheButtonFace) {
  test_support::OffscreenApp();
  QPalette palette = QApplication::palette();
  palette.setColor(QPalette::Button, QColor(10, 20, 30));
  QApplication::setPalette(palette);

  QImage indexed(4, 1, QImage::Format_Indexed8);
  indexed.setColorTable({qRgb(192, 192, 192), qRgb(255, 0, 0), qRgb(192, 192, 193), qRgb(128, 128, 128)});
  for (int x = 0; x < 4; ++x) indexed.setPixel(x, 0, static_cast<uint>(x));
  ui::AddBitmap(9001, indexed);

  const std::optional<QImage> substituted = ui::LoadBitmap(9001, true);
  ASSERT_TRUE(substituted);
  // Only entry 0 equals 192,192,192 exactly; entry 2 is one step off in blue and stays.
  EXPECT_EQ(substituted->colorTable(),
            (QList<QRgb>{qRgb(10, 20, 30), qRgb(255, 0, 0), qRgb(192, 192, 193), qRgb(128, 128, 128)}));
  EXPECT_EQ(substituted->pixel(0, 0), qRgb(10, 20, 30));
  EXPECT_EQ(ui::LoadBitmap(9001, false)->colorTable(), indexed.colorTable()) << "the stored picture keeps its grey";

  QImage trueColour(2, 1, QImage::Format_RGB888);
  trueColour.fill(QColor(192, 192, 192));
  ui::AddBitmap(9002, trueColour);
  EXPECT_EQ(ui::LoadBitmap(9002, true)->pixel(0, 0), qRgb(192, 192, 192)) << "no colour table, no substitution";

  EXPECT_EQ(ui::LoadBitmap(9003, false), std::nullopt);
  EXPECT_THROW(ui::AddBitmap(9003, QImage()), std::invalid_argument);
  // The palette belongs to the whole application, so the button colour set above would otherwise
  // carry over into later tests.
  QApplication::setPalette(QPalette());
}

}  // namespace
