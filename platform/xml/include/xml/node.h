#pragma once
// A handle on one node of an xml::Document. Handles are cheap to copy and stay
// valid while their document lives and has not been reloaded; a default-made
// handle is null and every query on it answers "nothing".

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pugi {
struct xml_node_struct;
}

namespace xml {

enum class NodeType { Null, Document, Element, Text, CData, Comment, ProcessingInstruction };

enum class MatchCase { Exact, IgnoreAsciiCase };

struct Attribute {
  std::string name;
  std::string value;
  friend bool operator==(const Attribute&, const Attribute&) = default;
};

class Node {
 public:
  Node() = default;

  explicit operator bool() const { return node_ != nullptr; }
  NodeType type() const;
  bool isElement() const { return type() == NodeType::Element; }
  friend bool operator==(const Node&, const Node&) = default;
  // Tells nodes apart as keys of a map or set: the same for every handle on
  // one node while the document holds it.
  const void* identity() const { return node_; }

  // Element tag or processing-instruction target; "#document", "#text",
  // "#cdata-section", "#comment" for the others; "" for a null handle.
  std::string name() const;
  // Text of a text, CDATA or comment node; data of a processing instruction;
  // "" for elements and the document.
  std::string value() const;
  // Fails on elements and the document, and on text holding a NUL character.
  bool setValue(std::string_view value);

  // Tree. A node created by the document but not yet inserted, or removed,
  // has no parent and no siblings.
  Node parent() const;
  Node firstChild() const;
  Node lastChild() const;
  Node nextSibling() const;
  Node previousSibling() const;
  std::size_t childCount() const;
  // Null when index >= childCount().
  Node child(std::size_t index) const;
  // First child node of any kind whose name() is name.
  Node child(std::string_view name, MatchCase match = MatchCase::Exact) const;
  std::vector<Node> children() const;
  std::vector<Node> childElements() const;

  // Moves child (made by, or already in, the same document) to the end of this
  // node's children. Returns child, or null when the move is not allowed: other
  // document, child is this node or one of its ancestors, this node cannot hold
  // children, or a second element at document level.
  Node appendChild(Node child);
  // As appendChild, placed before ref, which must be a child of this node; a
  // null ref appends.
  Node insertBefore(Node child, Node ref);
  // Detaches child from this node. It stays usable and can be inserted again.
  bool removeChild(Node child);

  // Attributes (elements only). An absent attribute is std::nullopt, an empty
  // one "".
  std::optional<std::string> attribute(std::string_view name) const;
  bool hasAttribute(std::string_view name) const { return attribute(name).has_value(); }
  // The attribute's place among the element's attributes (from 0), the
  // order attributes() gives them in; std::nullopt when it is absent.
  std::optional<std::size_t> attributeIndex(std::string_view name) const;
  // Replaces the value in place or adds the attribute last. Fails on a node
  // that is not an element, an invalid name, or a value holding a NUL.
  bool setAttribute(std::string_view name, std::string_view value);
  // True when the attribute was there.
  bool removeAttribute(std::string_view name);
  std::vector<Attribute> attributes() const;

 private:
  friend class Document;
  explicit Node(pugi::xml_node_struct* node) : node_(node) {}

  pugi::xml_node_struct* node_ = nullptr;
};

}  // namespace xml
