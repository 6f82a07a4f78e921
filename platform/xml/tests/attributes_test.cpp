// Attributes: absent against empty, replacement in place, values that need
// escaping, and nodes that have none.
#include <gtest/gtest.h>

#include "xml/document.h"

namespace {

TEST(XmlAttributes, AbsentIsNotEmpty) {
  xml::Document doc;
  xml::Node element = doc.createElement("E");
  ASSERT_TRUE(element.setAttribute("Empty", ""));
  EXPECT_EQ(element.attribute("Empty"), "");
  EXPECT_EQ(element.attribute("Missing"), std::nullopt);
  EXPECT_TRUE(element.hasAttribute("Empty"));
  EXPECT_FALSE(element.hasAttribute("Missing"));
}

TEST(XmlAttributes, SetReplacesInPlaceAndRemoveDeletes) {
  xml::Document doc;
  xml::Node element = doc.createElement("E");
  for (const char* name : {"A", "B", "C"}) ASSERT_TRUE(element.setAttribute(name, name));
  ASSERT_TRUE(element.setAttribute("B", "new"));
  EXPECT_EQ(element.attributes(), (std::vector<xml::Attribute>{{"A", "A"}, {"B", "new"}, {"C", "C"}}));

  EXPECT_TRUE(element.removeAttribute("A"));
  EXPECT_FALSE(element.removeAttribute("A"));
  EXPECT_EQ(element.attributes(), (std::vector<xml::Attribute>{{"B", "new"}, {"C", "C"}}));
  EXPECT_EQ(element.attributeIndex("B"), 0u);
  EXPECT_EQ(element.attributeIndex("C"), 1u);
  EXPECT_EQ(element.attributeIndex("A"), std::nullopt);
}

TEST(XmlAttributes, RefusedOnNodesThatAreNotElementsAndOnBadInput) {
  xml::Document doc;
  xml::Node element = doc.createElement("E");
  EXPECT_FALSE(element.setAttribute("bad name", "v"));
  EXPECT_FALSE(element.setAttribute("", "v"));
  EXPECT_FALSE(element.setAttribute("k", std::string("a\0b", 3)));
  EXPECT_TRUE(element.attributes().empty());

  for (xml::Node other : {doc.createTextNode("t"), doc.createComment("c"), doc.node(), xml::Node()}) {
    EXPECT_FALSE(other.setAttribute("k", "v"));
    EXPECT_EQ(other.attribute("k"), std::nullopt);
    EXPECT_TRUE(other.attributes().empty());
  }
}

}  // namespace
