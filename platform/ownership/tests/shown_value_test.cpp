// A value in a refusal: control characters written as \xNN, and a value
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
