/*
 * Converts dialog units, template widths and twips by rounded integer scaling. The base units are
 * measured from a font and then passed to the mapping functions, which all rest on MulDiv and so
 * share its rounding and its failure value.
 */
#include "ui/dialog_units.h"

#include <QFontMetrics>
#include <QWidget>

#include <cstdint>
#include <cstdlib>

namespace ui {

// Rounds to nearest, with halves away from zero: 7 * 6 / 4 is 10.5 and gives 11, and -7 * 6 / 4
// gives -11. A zero divisor or a result beyond 32 bits gives -1, which callers cannot tell from a
// true -1.
int MulDiv(int a, int b, int c) {
  if (c == 0) return -1;
  const std::int64_t product = static_cast<std::int64_t>(a) * b;
  const std::int64_t half = std::llabs(c) / 2;
  const bool negative = (product < 0) != (c < 0);
  const std::int64_t magnitude = (std::llabs(product) + half) / std::llabs(c);
  if (magnitude > INT32_MAX) return -1;
  return static_cast<int>(negative ? -magnitude : magnitude);
}

DialogBaseUnits BaseUnitsOf(const QFont& font) {
  const QFontMetrics metrics(font);
  const int width = metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  // The 52 letters' width over 26 is twice the average; adding one before halving rounds it. A
  // width of 390 gives 15, then 8.
  return {(width / 26 + 1) / 2, metrics.height()};
}

DialogBaseUnits BaseUnitsOf(const QWidget& window) { return BaseUnitsOf(window.font()); }

int ScaleTemplateWidth(int pixels, DialogBaseUnits base) { return MulDiv(pixels, base.cx, kTemplateBaseUnits.cx); }

// Maps the edges and takes the size from them, so that neighbours sharing an edge still meet. With
// base.cx 7, units 1 to 2 become pixels 2 to 4 and units 2 to 3 become 4 to 5: equal widths may
// differ by a pixel.
QRect MapDialogRect(const QRect& du, DialogBaseUnits base) {
  const int left = MulDiv(du.x(), base.cx, 4);
  const int top = MulDiv(du.y(), base.cy, 8);
  const int right = MulDiv(du.x() + du.width(), base.cx, 4);
  const int bottom = MulDiv(du.y() + du.height(), base.cy, 8);
  return QRect(left, top, right - left, bottom - top);
}

QSize MapDialogSize(const QSize& du, DialogBaseUnits base) {
  return MapDialogRect(QRect(QPoint(0, 0), du), base).size();
}

int TwipsToPixels(int twips, int dotsPerInch) { return MulDiv(twips, dotsPerInch, kTwipsPerInch); }

int PixelsToTwips(int pixels, int dotsPerInch) { return MulDiv(pixels, kTwipsPerInch, dotsPerInch); }

}  // namespace ui
