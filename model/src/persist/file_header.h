// The two nodes every saved-acquisition file begins with: the XML declaration
// and a comment naming the format and when the document was made.
#pragma once

#include <ctime>
#include <string>
#include <string_view>

#include "xml/document.h"

namespace quendo {

inline constexpr std::string_view kHeaderTarget = "xml";
inline constexpr std::string_view kHeaderData = " version='1.0' encoding='UTF-8'";

// "Quendo Persistence File\nDLL Version 1.1.0.0Last modified:  m/d/yyyy  h:m\r\n"
// for the local time `when` (no leading zeros).
std::string HeaderComment(const std::tm& when);

// Appends the declaration and the comment (for the current local time) to an
// empty document; false when the DOM refuses either.
bool AppendFileHeader(xml::Document& document);

}  // namespace quendo
