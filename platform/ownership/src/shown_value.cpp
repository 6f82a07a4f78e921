#include "ownership/shown_value.h"

#include <cstdio>

namespace ownership {

namespace {

bool IsControl(unsigned char byte) { return byte < 0x20 || byte == 0x7f; }

std::string Code(const char* format, unsigned char byte) {
  char code[8];
  std::snprintf(code, sizeof code, format, byte);
  return code;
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
  std::string out;
  for (const char c : shown) {
    const auto byte = static_cast<unsigned char>(c);
    out += IsControl(byte) ? Code("\\x%02x", byte) : std::string(1, c);
  }
  if (shown.size() < text.size()) out += "... (" + std::to_string(text.size()) + " bytes in all)";
  return out;
}

}  // namespace ownership
