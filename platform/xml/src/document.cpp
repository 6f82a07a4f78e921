#include "xml/document.h"

#include <pugixml.hpp>

#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "file_io.h"
#include "names.h"
#include "source_position.h"
#include "tree.h"

namespace xml {
namespace {

constexpr const char* kIndent = "  ";

class StringWriter : public pugi::xml_writer {
 public:
  explicit StringWriter(std::string& out) : out_(out) {}
  void write(const void* data, std::size_t size) override { out_.append(static_cast<const char*>(data), size); }

 private:
  std::string& out_;
};

// As a fragment, so that text outside the root element reaches the checks
// below instead of being dropped; with the document type declaration, which
// is refused.
unsigned parseFlags(const LoadOptions& options) {
  unsigned flags = pugi::parse_default | pugi::parse_pi | pugi::parse_comments | pugi::parse_declaration |
                   pugi::parse_doctype | pugi::parse_fragment;
  if (options.preserveWhitespace) flags |= pugi::parse_ws_pcdata;
  return flags;
}

// The declaration's data as its pseudo-attributes. The text is held and saved
// as UTF-8 whatever the file said, so a declared encoding becomes UTF-8.
std::string declarationData(pugi::xml_node declaration) {
  std::string data;
  for (const pugi::xml_attribute attribute : declaration.attributes()) {
    const std::string_view value = std::strcmp(attribute.name(), "encoding") == 0 ? "UTF-8" : attribute.value();
    const char quote = value.find('\'') == std::string_view::npos ? '\'' : '"';
    if (!data.empty()) data += ' ';
    data.append(attribute.name()).append(1, '=').append(1, quote).append(value).append(1, quote);
  }
  return data;
}

// pugixml keeps the XML declaration as a node of its own kind that may only
// sit at document level; here it is the processing instruction it looks like.
void declarationsToInstructions(pugi::xml_document& document) {
  for (pugi::xml_node node = document.first_child(); node;) {
    const pugi::xml_node next = node.next_sibling();
    if (node.type() == pugi::node_declaration) {
      pugi::xml_node instruction = document.insert_child_before(pugi::node_pi, node);
      instruction.set_name("xml");
      instruction.set_value(declarationData(node).c_str());
      document.remove_child(node);
    }
    node = next;
  }
}

// pugixml accepts several top-level elements; XML allows one. The answer is
// the second one, or null.
pugi::xml_node extraTopLevelElement(const pugi::xml_document& document) {
  bool seen = false;
  for (const pugi::xml_node node : document.children()) {
    if (node.type() != pugi::node_element) continue;
    if (seen) return node;
    seen = true;
  }
  return {};
}

// What XML allows at document level besides the one element: comments,
// processing instructions and white space. A document type declaration is
// refused too: its entities and defaults would change what the document
// says, and they are not applied here. The answer is the first node that is
// not allowed (or the document when it holds no element), with why.
std::pair<pugi::xml_node, std::string> misplacedTopLevelNode(const pugi::xml_document& document) {
  bool element = false;
  for (const pugi::xml_node node : document.children()) {
    switch (node.type()) {
      case pugi::node_element:
        element = true;
        break;
      case pugi::node_doctype:
        return {node, "A document type declaration is not supported"};
      case pugi::node_pcdata:
        if (std::string_view(node.value()).find_first_not_of(" \t\r\n") == std::string_view::npos) break;
        [[fallthrough]];
      case pugi::node_cdata:
        return {node, "Text is not allowed outside the root element"};
      default:
        break;
    }
  }
  if (!element) return {document, "No document element found"};
  return {};
}

// The white space between top-level nodes, which a fragment keeps.
void removeTopLevelText(pugi::xml_document& document) {
  for (pugi::xml_node node = document.first_child(); node;) {
    const pugi::xml_node next = node.next_sibling();
    if (node.type() == pugi::node_pcdata) document.remove_child(node);
    node = next;
  }
}

// pugixml accepts an attribute given twice in one start tag; XML does not,
// and readers that take the first would disagree with a writer that keeps
// the last. The answer is the first element that has one, with its name, or
// null. The walk is a loop, so deep nesting costs no stack.
std::pair<pugi::xml_node, std::string> elementWithDuplicateAttribute(const pugi::xml_document& document) {
  std::unordered_set<std::string_view> names;
  pugi::xml_node node = document.first_child();
  while (node) {
    if (node.type() == pugi::node_element) {
      names.clear();
      for (const pugi::xml_attribute attribute : node.attributes())
        if (!names.insert(attribute.name()).second) return {node, attribute.name()};
    }
    if (node.first_child()) {
      node = node.first_child();
      continue;
    }
    while (node && !node.next_sibling()) node = node.parent();
    if (node) node = node.next_sibling();
  }
  return {};
}

LoadResult parseError(std::string reason, std::string_view source, pugi::xml_encoding encoding,
                      std::ptrdiff_t offset) {
  LoadResult result{LoadError::Parse, std::move(reason), 0, 0};
  if (offset >= 0) {
    const auto position = detail::positionOf(source, encoding, static_cast<std::size_t>(offset));
    result.line = position.line;
    result.column = position.column;
  }
  return result;
}

}  // namespace

struct Document::Impl {
  pugi::xml_document document;
  std::string buffer;  // the text a document parsed in place points into

  Impl() { addHolder(); }
  void addHolder() { document.prepend_child(pugi::node_element); }
  void clear() {
    document.reset();
    buffer = std::string();
    addHolder();
  }
  pugi::xml_node holder() const { return document.first_child(); }

  Node create(pugi::xml_node_type type) { return Node(holder().append_child(type).internal_object()); }

  // Parses `source`; with `owned`, the text itself (taken over, then
  // `source` is not read), parsed where it lies so that no copy of it is
  // made: a failure then answers no place, and the caller parses a copy again
  // for it.
  LoadResult parse(std::string_view source, pugi::xml_encoding encoding, const LoadOptions& options,
                   std::string* owned = nullptr) {
    document.reset();
    buffer = std::string();
    const auto fail = [&](std::string reason, pugi::xml_encoding found, std::ptrdiff_t offset) {
      clear();
      return parseError(std::move(reason), source, found, owned ? -1 : offset);
    };
    pugi::xml_parse_result parsed;
    if (owned) {
      buffer = std::move(*owned);
      parsed = document.load_buffer_inplace(buffer.data(), buffer.size(), parseFlags(options), encoding);
    } else {
      parsed = document.load_buffer(source.data(), source.size(), parseFlags(options), encoding);
    }
    if (!parsed) return fail(parsed.description(), parsed.encoding, parsed.offset);
    if (const auto [misplaced, why] = misplacedTopLevelNode(document); misplaced) {
      // Text is placed at its first character that is no blank.
      std::ptrdiff_t offset = misplaced == document ? 0 : misplaced.offset_debug();
      if (misplaced.type() == pugi::node_pcdata && offset >= 0)
        offset += static_cast<std::ptrdiff_t>(std::string_view(misplaced.value()).find_first_not_of(" \t\r\n"));
      return fail(why, parsed.encoding, offset);
    }
    removeTopLevelText(document);
    if (const pugi::xml_node extra = extraTopLevelElement(document)) {
      // offset_debug points at the name; the tag starts one before it.
      const std::ptrdiff_t offset = extra.offset_debug();
      return fail("Only one top-level element is allowed", parsed.encoding, offset > 0 ? offset - 1 : offset);
    }
    if (const auto [element, name] = elementWithDuplicateAttribute(document); element) {
      const std::ptrdiff_t offset = element.offset_debug();
      return fail("Attribute " + name + " given twice", parsed.encoding, offset > 0 ? offset - 1 : offset);
    }
    declarationsToInstructions(document);
    addHolder();
    return {};
  }
};

Document::Document() : impl_(std::make_unique<Impl>()) {}
Document::~Document() = default;

Node Document::node() const { return Node(impl_->document.internal_object()); }

Node Document::documentElement() const {
  for (Node child = node().firstChild(); child; child = child.nextSibling())
    if (child.isElement()) return child;
  return {};
}

Node Document::createElement(std::string_view name) {
  if (!detail::isXmlName(name)) return {};
  Node element = impl_->create(pugi::node_element);
  pugi::xml_node(element.node_).set_name(std::string(name).c_str());
  return element;
}

Node Document::createTextNode(std::string_view text) {
  if (!detail::storable(text)) return {};
  Node node = impl_->create(pugi::node_pcdata);
  node.setValue(text);
  return node;
}

Node Document::createComment(std::string_view text) {
  if (!detail::storable(text)) return {};
  Node node = impl_->create(pugi::node_comment);
  node.setValue(text);
  return node;
}

Node Document::createProcessingInstruction(std::string_view target, std::string_view data) {
  if (!detail::isXmlName(target) || !detail::storable(data)) return {};
  Node node = impl_->create(pugi::node_pi);
  pugi::xml_node(node.node_).set_name(std::string(target).c_str());
  node.setValue(data);
  return node;
}

LoadResult Document::loadFile(const std::filesystem::path& path, const LoadOptions& options) {
  try {
    std::string contents;
    if (std::string error = detail::readRegularFile(path, contents); !error.empty()) {
      impl_->clear();
      return {LoadError::File, std::move(error), 0, 0};
    }
    LoadResult result = impl_->parse({}, pugi::encoding_auto, options, &contents);
    if (result.error != LoadError::Parse) return result;
    // The text in place was changed as it was parsed: the error's place
    // comes from the file as it is.
    if (std::string error = detail::readRegularFile(path, contents); !error.empty()) {
      impl_->clear();
      return {LoadError::File, std::move(error), 0, 0};
    }
    return impl_->parse(contents, pugi::encoding_auto, options);
  } catch (const std::bad_alloc&) {
    impl_->clear();
    return {LoadError::File, "not enough memory to load \"" + path.string() + "\"", 0, 0};
  }
}

LoadResult Document::loadString(std::string_view text, const LoadOptions& options) {
  try {
    return impl_->parse(text, pugi::encoding_utf8, options);
  } catch (const std::bad_alloc&) {
    impl_->clear();
    return {LoadError::Parse, "not enough memory to parse the text", 0, 0};
  }
}

std::string Document::toString() const {
  std::string text;
  StringWriter writer(text);
  for (const pugi::xml_node child : impl_->document.children())
    if (!detail::isHolder(child)) child.print(writer, kIndent, pugi::format_indent, pugi::encoding_utf8, 0);
  return text;
}

SaveResult Document::saveFile(const std::filesystem::path& path) const {
  try {
    return {detail::replaceFile(path, toString())};
  } catch (const std::bad_alloc&) {
    return {"not enough memory to save \"" + path.string() + "\""};
  }
}

}  // namespace xml
