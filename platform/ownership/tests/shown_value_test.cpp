// A value in a refusal: control characters and bytes that are no UTF-8
// written as \xNN, noncharacters as U+XXXX, and a value
// longer than a refusal should carry cut at a character's start, with its
// length given; one just short enough shown whole.
#include <gtest/gtest.h>

#include <string>

#include "ownership/shown_value.h"

namespace {

using ownership::kMostShownBytes;

TEST(ShownValue, ControlCharactersAreWrittenAndALongValueIsCut) {
  using namespace std::string_literals;
  const std::string most(kMostShownBytes, 'a');
  const std::string accented = std::string(kMostShownBytes - 1, 'a') + "\xc3\xa9" + "zz";  // é across the cut
  const struct {
    const char* what;
    std::string value;
    std::string shown;
  } cases[] = {
      {"a plain path", "/home/u/registry.db", "/home/u/registry.db"},
      {"a line break, a tab, a NUL and DEL", "a\nb\tc\0d\x7f"s, "a\\x0ab\\x09c\\x00d\\x7f"},
      {"shift in", "deg\x0F" "C", "deg\\x0fC"},
      {"letters of other scripts", "\xC2\xB0" "C \xE6\xB8\xA9\xF0\x9F\x8C\xA1", "\xC2\xB0" "C \xE6\xB8\xA9\xF0\x9F\x8C\xA1"},
      {"noncharacters", "\xEF\xBF\xBE\xEF\xBF\xBF", "U+FFFEU+FFFF"},
      {"an encoded surrogate half", "\xED\xA0\x80", "U+D800"},
      {"a byte that is no UTF-8", "caf\xE9", "caf\\xe9"},
      {"an overlong form", "\xC0\xAF", "\\xc0\\xaf"},
      {"a truncated sequence", "\xE6\xB8", "\\xe6\\xb8"},
      {"exactly as long as is shown", most, most},
      {"one byte longer", most + "b", most + "... (" + std::to_string(kMostShownBytes + 1) + " bytes in all)"},
      {"a character across the cut", accented,
       std::string(kMostShownBytes - 1, 'a') + "... (" + std::to_string(kMostShownBytes + 3) + " bytes in all)"},
      {"a megabyte", std::string(1 << 20, 'x'), std::string(kMostShownBytes, 'x') + "... (1048576 bytes in all)"},
  };
  for (const auto& c : cases) EXPECT_EQ(ownership::ShownValue(c.value), c.shown) << c.what;
}

TEST(ShownValue, TextFaultNamesTheFirstNulOrControlCharacter) {
  using namespace std::string_literals;
  EXPECT_EQ(ownership::TextFault("/keys/a b.key"), "");
  EXPECT_EQ(ownership::TextFault("/keys/a\nb"), "holds a control character (0x0a)");
  EXPECT_EQ(ownership::TextFault("a\0b\n"s), "holds a NUL before its end");
}

}  // namespace
