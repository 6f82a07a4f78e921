#include "xml/node.h"

#include <array>

#include "names.h"
#include "tree.h"

namespace xml {
namespace {

using detail::holderOf;
using detail::isHolder;

struct TypeInfo {
  pugi::xml_node_type pugiType;
  NodeType type;
  const char* fixedName;  // nullptr: the node's own name
};

constexpr std::array kTypes{
    TypeInfo{pugi::node_document, NodeType::Document, "#document"},
    TypeInfo{pugi::node_element, NodeType::Element, nullptr},
    TypeInfo{pugi::node_pcdata, NodeType::Text, "#text"},
    TypeInfo{pugi::node_cdata, NodeType::CData, "#cdata-section"},
    TypeInfo{pugi::node_comment, NodeType::Comment, "#comment"},
    TypeInfo{pugi::node_pi, NodeType::ProcessingInstruction, nullptr},
};

const TypeInfo* infoOf(pugi::xml_node node) {
  for (const auto& info : kTypes)
    if (info.pugiType == node.type()) return &info;
  return nullptr;
}

NodeType typeOf(pugi::xml_node node) {
  const TypeInfo* info = infoOf(node);
  return info ? info->type : NodeType::Null;
}

bool holdsValue(NodeType type) {
  return type == NodeType::Text || type == NodeType::CData || type == NodeType::Comment ||
         type == NodeType::ProcessingInstruction;
}

// Which kinds of node a parent may hold; the document holds one element at most.
bool mayHold(pugi::xml_node parent, pugi::xml_node child) {
  const NodeType childType = typeOf(child);
  switch (typeOf(parent)) {
    case NodeType::Element:
      return childType != NodeType::Null && childType != NodeType::Document;
    case NodeType::Document:
      if (childType == NodeType::Comment || childType == NodeType::ProcessingInstruction) return true;
      if (childType != NodeType::Element) return false;
      for (pugi::xml_node sibling : parent.children())
        if (sibling.type() == pugi::node_element && !isHolder(sibling) && sibling != child) return false;
      return true;
    default:
      return false;
  }
}

std::string_view withoutLeadingBlanks(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  return first == std::string_view::npos ? std::string_view{} : text.substr(first);
}

}  // namespace

NodeType Node::type() const { return typeOf(pugi::xml_node(node_)); }

std::string Node::name() const {
  const pugi::xml_node node(node_);
  const TypeInfo* info = infoOf(node);
  if (!info) return {};
  return info->fixedName ? info->fixedName : node.name();
}

std::string Node::value() const {
  return holdsValue(type()) ? pugi::xml_node(node_).value() : std::string{};
}

bool Node::setValue(std::string_view value) {
  const NodeType kind = type();
  if (!holdsValue(kind) || !detail::storable(value)) return false;
  if (kind == NodeType::ProcessingInstruction) value = withoutLeadingBlanks(value);
  return pugi::xml_node(node_).set_value(value.data(), value.size());
}

Node Node::parent() const {
  const pugi::xml_node parent = pugi::xml_node(node_).parent();
  return isHolder(parent) ? Node() : Node(parent.internal_object());
}

Node Node::firstChild() const {
  pugi::xml_node child = pugi::xml_node(node_).first_child();
  if (isHolder(child)) child = child.next_sibling();
  return Node(child.internal_object());
}

Node Node::lastChild() const {
  const pugi::xml_node child = pugi::xml_node(node_).last_child();
  return isHolder(child) ? Node() : Node(child.internal_object());
}

Node Node::nextSibling() const {
  const pugi::xml_node node(node_);
  if (isHolder(node.parent())) return {};
  return Node(node.next_sibling().internal_object());
}

Node Node::previousSibling() const {
  const pugi::xml_node node(node_);
  if (isHolder(node.parent())) return {};
  const pugi::xml_node sibling = node.previous_sibling();
  return isHolder(sibling) ? Node() : Node(sibling.internal_object());
}

std::size_t Node::childCount() const {
  std::size_t count = 0;
  for (Node child = firstChild(); child; child = child.nextSibling()) ++count;
  return count;
}

Node Node::child(std::size_t index) const {
  Node child = firstChild();
  for (; child && index > 0; --index) child = child.nextSibling();
  return child;
}

Node Node::child(std::string_view name, MatchCase match) const {
  for (Node child = firstChild(); child; child = child.nextSibling()) {
    const std::string childName = child.name();
    if (match == MatchCase::Exact ? childName == name : detail::equalIgnoringAsciiCase(childName, name))
      return child;
  }
  return {};
}

std::vector<Node> Node::children() const {
  std::vector<Node> result;
  for (Node child = firstChild(); child; child = child.nextSibling()) result.push_back(child);
  return result;
}

std::vector<Node> Node::childElements() const {
  std::vector<Node> result;
  for (Node child = firstChild(); child; child = child.nextSibling())
    if (child.isElement()) result.push_back(child);
  return result;
}

Node Node::appendChild(Node child) { return insertBefore(child, Node()); }

Node Node::insertBefore(Node child, Node ref) {
  pugi::xml_node self(node_);
  const pugi::xml_node moved(child.node_);
  const pugi::xml_node before(ref.node_);
  if (!self || !moved || self.root() != moved.root() || !mayHold(self, moved)) return {};
  if (before) {
    if (before.parent() != self) return {};
    if (before == moved) return child;
  }
  // pugixml refuses to move a node into itself or its own subtree.
  const pugi::xml_node placed = before ? self.insert_move_before(moved, before) : self.append_move(moved);
  return Node(placed.internal_object());
}

bool Node::removeChild(Node child) {
  const pugi::xml_node self(node_);
  const pugi::xml_node removed(child.node_);
  if (!self || !removed || removed.parent() != self || isHolder(self)) return false;
  return static_cast<bool>(holderOf(self).append_move(removed));
}

std::optional<std::string> Node::attribute(std::string_view name) const {
  if (!isElement() || !detail::storable(name)) return std::nullopt;
  const pugi::xml_attribute found = pugi::xml_node(node_).attribute(std::string(name).c_str());
  if (!found) return std::nullopt;
  return std::string(found.value());
}

std::optional<std::size_t> Node::attributeIndex(std::string_view name) const {
  if (!isElement()) return std::nullopt;
  std::size_t index = 0;
  for (const pugi::xml_attribute attribute : pugi::xml_node(node_).attributes()) {
    if (name == attribute.name()) return index;
    ++index;
  }
  return std::nullopt;
}

bool Node::setAttribute(std::string_view name, std::string_view value) {
  if (!isElement() || !detail::isXmlName(name) || !detail::storable(value)) return false;
  pugi::xml_node node(node_);
  const std::string key(name);
  pugi::xml_attribute target = node.attribute(key.c_str());
  if (!target) target = node.append_attribute(key.c_str());
  return target && target.set_value(value.data(), value.size());
}

bool Node::removeAttribute(std::string_view name) {
  if (!isElement() || !detail::storable(name)) return false;
  return pugi::xml_node(node_).remove_attribute(std::string(name).c_str());
}

std::vector<Attribute> Node::attributes() const {
  std::vector<Attribute> result;
  if (!isElement()) return result;
  for (const pugi::xml_attribute attribute : pugi::xml_node(node_).attributes())
    result.push_back({attribute.name(), attribute.value()});
  return result;
}

}  // namespace xml
