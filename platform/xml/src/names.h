#pragma once
// XML names (element and attribute names, processing-instruction targets) and
// the comparison used to find a child by name.

#include <string_view>

namespace xml::detail {

// Letters, '_' and ':' start a name; digits, '-' and '.' may follow. Every
// byte of a multi-byte UTF-8 character is accepted as a letter.
bool isXmlName(std::string_view name);

bool equalIgnoringAsciiCase(std::string_view a, std::string_view b);

}  // namespace xml::detail
