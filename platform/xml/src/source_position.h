#pragma once
// Turns pugixml's error offset into a line and column of the source text.

#include <pugixml.hpp>

#include <cstddef>
#include <string_view>

namespace xml::detail {

struct SourcePosition {
  int line = 1;
  int column = 1;  // in characters
};

// offset counts bytes of the text as the parser saw it: source converted from
// encoding to UTF-8. A byte-order mark takes no column.
SourcePosition positionOf(std::string_view source, pugi::xml_encoding encoding, std::size_t offset);

}  // namespace xml::detail
