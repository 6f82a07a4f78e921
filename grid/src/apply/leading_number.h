// The number at the start of a cell's text, read the same in every locale:
// blanks, tabs and line feeds are ignored wherever they stand; then an optional
// sign, digits with at most one full stop, and an optional exponent (E or D);
// "&H" or "&O" in front reads a hexadecimal or octal integer. Reading stops at
// the first character that cannot continue the number; a text without one
// reads 0. So "12.5 V" is 12.5 and "1,5" is 1.
#pragma once

#include <QString>

namespace lumetra {

// Throws std::overflow_error for a number beyond a double.
double LeadingNumber(const QString& text);
// The same rounded to a 32-bit float; beyond a float it throws as well.
float LeadingFloat(const QString& text);

}  // namespace lumetra
