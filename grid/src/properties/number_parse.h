// How the properties dialog reads a number typed into a value cell: the
// grid's leading number of the text (blanks skipped, "." as the decimal
// point whatever the locale, "&H" and "&O" for hexadecimal and octal, 0 when
// the text holds no number), then narrowed to the property's type. A number
// that the type cannot hold is refused with "Overflow" (DISP_E_OVERFLOW)
// before any narrowing.
#pragma once

#include <QStringView>

#include "wintypes/wintypes.h"

namespace lumetra::properties {

double LeadingNumber(QStringView text);

// Rounded to the nearest whole number, halves to the even neighbour.
LONG WholeNumber(double value);
// Single precision; refused beyond the largest finite float.
float SingleNumber(double value);

}  // namespace lumetra::properties
