#include "ownership/shown_value.h"

#include <cstdio>

namespace ownership {

namespace {

bool IsControl(unsigned char byte) { return byte < 0x20 || byte == 0x7f; }

std::string Code(const char* format, unsigned value) {
  char code[12];
  std::snprintf(code, sizeof code, format, value);
  return code;
}

// The length of the well-formed UTF-8 sequence at the start of `text`, with
// the code point it encodes (surrogates included, so that they can be named);
// 0 when it is none.
std::size_t sequenceAt(std::string_view text, char32_t* point) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  char32_t value = 0;
  char32_t least = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, value = lead & 0x1F, least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, value = lead & 0x0F, least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, value = lead & 0x07, least = 0x10000;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    value = (value << 6) | (byte(i) & 0x3F);
  }
  if (value < least || value > 0x10FFFF) return 0;
  *point = value;
  return length;
}

// Every character a reader could not see, or a terminal would act on, named.
std::string Escaped(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  while (!text.empty()) {
    const auto lead = static_cast<unsigned char>(text.front());
    char32_t point = 0;
    const std::size_t length = lead < 0x80 ? 1 : sequenceAt(text, &point);
    if (length == 0 || IsControl(lead)) {
      shown += Code("\\x%02x", lead);
      text.remove_prefix(1);
      continue;
    }
    if (point == 0xFFFE || point == 0xFFFF || (point >= 0xD800 && point <= 0xDFFF)) {
      shown += Code("U+%04X", static_cast<unsigned>(point));
    } else {
      shown.append(text.substr(0, length));
    }
    text.remove_prefix(length);
  }
  return shown;
}

}  // namespace

std::string TextFault(std::string_view text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == 0) return "holds a NUL before its end";
    if (IsControl(byte)) return "holds a control character (" + Code("0x%02x", byte) + ")";
  }
  return {};
}

std::string ShownValue(std::string_view text) {
  std::string_view shown = text;
  if (text.size() > kMostShownBytes) {
    std::size_t end = kMostShownBytes;
    // Not within a UTF-8 character: back to the start of the one cut.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    shown = text.substr(0, end);
  }
  std::string out = Escaped(shown);
  if (shown.size() < text.size()) out += "... (" + std::to_string(text.size()) + " bytes in all)";
  return out;
}

}  // namespace ownership
