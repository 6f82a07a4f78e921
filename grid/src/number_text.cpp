#include "grid/number_text.h"

#include <charconv>

namespace lumetra {

QString RoundTripText(float value) {
  // to_chars ignores the locale and gives the shortest text that reads back
  // to this very float.
  char text[64];
  const auto written = std::to_chars(text, text + sizeof text, value);
  return QString::fromLatin1(text, written.ptr - text);
}

}  // namespace lumetra
