// Dialog units and twips. A dialog template places its controls in dialog
// units: a quarter of the dialog font's average character width across, an
// eighth of its height down. The templates were drawn for 8-point "MS Sans
// Serif"; a window here converts them through the font it really draws its
// texts in, so that every text keeps the room its template gave it. Twips
// are twentieths of a point.
#pragma once

#include <QRect>

class QFont;
class QWidget;

namespace ui {

struct DialogBaseUnits {
  int cx;  // average character width, pixels
  int cy;  // character height, pixels
  friend bool operator==(DialogBaseUnits, DialogBaseUnits) = default;
};

// The base units of 8-point "MS Sans Serif" at 96 dots per inch, the font of
// every dialog template here: the geometry the templates were drawn for.
inline constexpr DialogBaseUnits kTemplateBaseUnits{6, 13};

// The base units a font gives: the rounded mean width of the 52 letters
// A-Z a-z, and the font's height.
DialogBaseUnits BaseUnitsOf(const QFont& font);
// The base units of the font `window` draws its texts in.
DialogBaseUnits BaseUnitsOf(const QWidget& window);

// A width in pixels chosen for the templates' font (a list column's width),
// widened or narrowed in proportion to the average character width of `base`.
int ScaleTemplateWidth(int pixels, DialogBaseUnits base);

// a * b / c rounded half away from zero, in 64 bits; -1 when c is 0 or the
// result does not fit.
int MulDiv(int a, int b, int c);

// A rectangle in dialog units as pixels (each edge mapped, as the platform
// does). Windows pass their own base units; the default is the templates' font.
QRect MapDialogRect(const QRect& dialogUnits, DialogBaseUnits base = kTemplateBaseUnits);
QSize MapDialogSize(const QSize& dialogUnits, DialogBaseUnits base = kTemplateBaseUnits);

inline constexpr int kTwipsPerInch = 1440;
inline constexpr int kTwipsPerPoint = 20;
int TwipsToPixels(int twips, int dotsPerInch);
int PixelsToTwips(int pixels, int dotsPerInch);

}  // namespace ui
