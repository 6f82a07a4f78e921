#pragma once
// Shared rules of the tree. pugixml has no detached nodes, so nodes that were
// created but not yet inserted, or removed, wait in a hidden holder: an element
// with an empty name (no parsed or created element can have one), always the
// first child of the pugixml document. Navigation never shows it.

#include <pugixml.hpp>

#include <string_view>

namespace xml::detail {

inline bool isHolder(pugi::xml_node node) {
  return node.type() == pugi::node_element && node.parent().type() == pugi::node_document &&
         *node.name() == '\0';
}

// The holder of the document that node belongs to.
inline pugi::xml_node holderOf(pugi::xml_node node) {
  return node.root().first_child();
}

// Text that pugixml stores as a C string must not hold a NUL.
inline bool storable(std::string_view text) {
  return text.find('\0') == std::string_view::npos;
}

}  // namespace xml::detail
