#include "source_position.h"

#include <cstdint>

namespace xml::detail {
namespace {

struct Decoded {
  char32_t code = 0;
  std::size_t sourceBytes = 0;  // 0: the source ends inside this character
};

std::uint32_t unitAt(std::string_view s, std::size_t pos, std::size_t width, bool bigEndian) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < width; ++i) {
    const auto byte = static_cast<unsigned char>(s[pos + (bigEndian ? i : width - 1 - i)]);
    value = (value << 8) | byte;
  }
  return value;
}

Decoded decodeUnits(std::string_view s, std::size_t pos, std::size_t width, bool bigEndian) {
  if (pos + width > s.size()) return {};
  const std::uint32_t first = unitAt(s, pos, width, bigEndian);
  if (width == 2 && first >= 0xD800 && first <= 0xDBFF && pos + 4 <= s.size()) {
    const std::uint32_t second = unitAt(s, pos + 2, 2, bigEndian);
    if (second >= 0xDC00 && second <= 0xDFFF)
      return {static_cast<char32_t>(0x10000 + ((first - 0xD800) << 10) + (second - 0xDC00)), 4};
  }
  return {static_cast<char32_t>(first), width};
}

// Only line breaks and the byte-order mark matter here, so other characters
// keep their lead byte as code.
Decoded decodeUtf8(std::string_view s, std::size_t pos) {
  const auto lead = static_cast<unsigned char>(s[pos]);
  std::size_t length = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  std::size_t taken = 1;
  // Stop at a byte that does not continue the character, as the parser does.
  while (taken < length && pos + taken < s.size() && (static_cast<unsigned char>(s[pos + taken]) & 0xC0) == 0x80)
    ++taken;
  char32_t code = lead;
  if (length == 3 && taken == 3 && lead == 0xEF && static_cast<unsigned char>(s[pos + 1]) == 0xBB &&
      static_cast<unsigned char>(s[pos + 2]) == 0xBF)
    code = 0xFEFF;
  return {code, taken};
}

Decoded decode(std::string_view s, std::size_t pos, pugi::xml_encoding encoding) {
  switch (encoding) {
    case pugi::encoding_utf16_le: return decodeUnits(s, pos, 2, false);
    case pugi::encoding_utf16_be: return decodeUnits(s, pos, 2, true);
    case pugi::encoding_utf32_le: return decodeUnits(s, pos, 4, false);
    case pugi::encoding_utf32_be: return decodeUnits(s, pos, 4, true);
    case pugi::encoding_latin1: return {static_cast<unsigned char>(s[pos]), 1};
    default: return decodeUtf8(s, pos);
  }
}

std::size_t utf8Length(char32_t code) {
  return code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
}

}  // namespace

SourcePosition positionOf(std::string_view source, pugi::xml_encoding encoding, std::size_t offset) {
  const bool alreadyUtf8 = encoding != pugi::encoding_utf16_le && encoding != pugi::encoding_utf16_be &&
                           encoding != pugi::encoding_utf32_le && encoding != pugi::encoding_utf32_be &&
                           encoding != pugi::encoding_latin1;
  SourcePosition position;
  bool afterCarriageReturn = false;
  std::size_t parsed = 0;
  for (std::size_t pos = 0; pos < source.size();) {
    const Decoded decoded = decode(source, pos, encoding);
    if (decoded.sourceBytes == 0) break;
    const std::size_t parserBytes = alreadyUtf8 ? decoded.sourceBytes : utf8Length(decoded.code);
    if (parsed + parserBytes > offset) break;
    parsed += parserBytes;
    const bool byteOrderMark = pos == 0 && decoded.code == 0xFEFF;
    pos += decoded.sourceBytes;
    if (byteOrderMark) continue;
    // CR LF, a lone CR and a lone LF each end one line.
    if (decoded.code == '\n' && afterCarriageReturn) {
      afterCarriageReturn = false;
    } else if (decoded.code == '\n' || decoded.code == '\r') {
      ++position.line;
      position.column = 1;
      afterCarriageReturn = decoded.code == '\r';
    } else {
      ++position.column;
      afterCarriageReturn = false;
    }
  }
  return position;
}

}  // namespace xml::detail
