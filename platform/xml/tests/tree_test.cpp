// Building and rearranging a tree in memory.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "xml/document.h"

namespace {

std::vector<std::string> namesOf(const xml::Node& parent) {
  std::vector<std::string> names;
  for (const xml::Node& child : parent.children()) names.push_back(child.name());
  return names;
}

using Names = std::vector<std::string>;

TEST(XmlTree, InsertBeforeRemoveAndReinsert) {
  xml::Document doc;
  xml::Node root = doc.appendChild(doc.createElement("Root"));
  for (const char* name : {"A", "B", "C"}) root.appendChild(doc.createElement(name));
  const xml::Node b = root.child("B");

  EXPECT_TRUE(root.insertBefore(doc.createElement("D"), b));
  EXPECT_EQ(namesOf(root), (Names{"A", "D", "B", "C"}));
  EXPECT_EQ(root.child(2), b);
  EXPECT_EQ(b.previousSibling().name(), "D");

  ASSERT_TRUE(root.removeChild(b));
  EXPECT_EQ(namesOf(root), (Names{"A", "D", "C"}));
  EXPECT_FALSE(b.parent());
  EXPECT_FALSE(b.nextSibling());
  EXPECT_FALSE(b.previousSibling());
  EXPECT_FALSE(root.removeChild(b)) << "no longer a child";

  // A removed node keeps its content and can go back in.
  xml::Node bb = b;
  ASSERT_TRUE(bb.setAttribute("k", "v"));
  ASSERT_TRUE(root.insertBefore(bb, root.firstChild()));
  EXPECT_EQ(namesOf(root), (Names{"B", "A", "D", "C"}));
  EXPECT_EQ(root.firstChild().attribute("k"), "v");

  // A null reference appends; a moved node leaves its old place.
  ASSERT_TRUE(root.insertBefore(root.child("A"), xml::Node()));
  EXPECT_EQ(namesOf(root), (Names{"B", "D", "C", "A"}));
  EXPECT_EQ(root.lastChild().name(), "A");
}

TEST(XmlTree, CreatedNodesStayOutOfTheTreeUntilInserted) {
  xml::Document doc;
  const xml::Node element = doc.createElement("Loose");
  doc.createComment("loose too");
  EXPECT_FALSE(element.parent());
  EXPECT_EQ(doc.node().childCount(), 0u);
  EXPECT_FALSE(doc.documentElement());
  EXPECT_EQ(doc.toString(), "");
}

TEST(XmlTree, RefusedInsertionsChangeNothing) {
  xml::Document doc;
  xml::Document other;
  xml::Node root = doc.appendChild(doc.createElement("Root"));
  xml::Node inner = root.appendChild(doc.createElement("Inner"));
  xml::Node text = inner.appendChild(doc.createTextNode("t"));
  xml::Node notAChild = doc.createElement("Elsewhere");
  const std::string before = doc.toString();

  struct Case {
    const char* what;
    xml::Node parent;
    xml::Node child;
    xml::Node ref;
  };
  const Case cases[] = {
      {"null child", root, xml::Node(), xml::Node()},
      {"into itself", root, root, xml::Node()},
      {"ancestor into descendant", inner, root, xml::Node()},
      {"second document element", doc.node(), doc.createElement("Second"), xml::Node()},
      {"text at document level", doc.node(), doc.createTextNode("x"), xml::Node()},
      {"child of a text node", text, doc.createElement("E"), xml::Node()},
      {"node of another document", root, other.createElement("Foreign"), xml::Node()},
      {"document as child", root, doc.node(), xml::Node()},
      {"reference not a child", root, doc.createElement("E"), notAChild},
      {"null parent", xml::Node(), doc.createElement("E"), xml::Node()},
  };
  for (const Case& c : cases) {
    xml::Node parent = c.parent;
    EXPECT_FALSE(parent.insertBefore(c.child, c.ref)) << c.what;
    EXPECT_EQ(doc.toString(), before) << c.what;
  }
  EXPECT_FALSE(root.removeChild(notAChild));
}

TEST(XmlTree, FindsChildrenByNameAndIndex) {
  xml::Document doc;
  xml::Node root = doc.appendChild(doc.createElement("Root"));
  root.appendChild(doc.createComment("note"));
  root.appendChild(doc.createElement("acquisition"));
  root.appendChild(doc.createTextNode("text"));
  root.appendChild(doc.createProcessingInstruction("step", "one"));

  EXPECT_EQ(root.childCount(), 4u);
  EXPECT_EQ(namesOf(root), (Names{"#comment", "acquisition", "#text", "step"}));
  EXPECT_FALSE(root.child(4));
  EXPECT_FALSE(root.child("Acquisition"));
  EXPECT_EQ(root.child("Acquisition", xml::MatchCase::IgnoreAsciiCase), root.child(1));
  EXPECT_EQ(root.child("STEP", xml::MatchCase::IgnoreAsciiCase).value(), "one");
  EXPECT_EQ(root.childElements().size(), 1u);
  EXPECT_EQ(root.child(2).type(), xml::NodeType::Text);
  EXPECT_EQ(root.child(2).value(), "text");
  EXPECT_EQ(doc.node().type(), xml::NodeType::Document);
  EXPECT_FALSE(doc.node().parent());
}

TEST(XmlTree, RefusesInvalidNamesAndNulCharacters) {
  xml::Document doc;
  for (const char* name : {"", "1abc", "a b", "a<b", "-x", "a\"b"})
    EXPECT_FALSE(doc.createElement(name)) << '"' << name << '"';
  EXPECT_TRUE(doc.createElement("ns:Größe_1.x-y"));
  EXPECT_FALSE(doc.createProcessingInstruction("a b", "data"));
  EXPECT_FALSE(doc.createTextNode(std::string("a\0b", 3)));
  EXPECT_FALSE(doc.createComment(std::string("a\0b", 3)));
}

}  // namespace
