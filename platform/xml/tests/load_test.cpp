// Loading: parse errors with their position, files that must not be read, the
// XML declaration, and white space between elements.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "temp_folder.h"
#include "xml/document.h"

namespace {

using namespace std::string_literals;

std::string utf16le(const std::string& ascii) {
  std::string out = "\xFF\xFE"s;
  for (char c : ascii) out += std::string{c, '\0'};
  return out;
}

void expectEmpty(const xml::Document& doc) {
  EXPECT_EQ(doc.node().childCount(), 0u);
  EXPECT_FALSE(doc.documentElement());
}

TEST(XmlLoad, ParseErrorsGiveReasonAndPosition) {
  struct Case {
    const char* what;
    std::string bytes;
    int line;
    int column;  // 0: not checked
  };
  const Case cases[] = {
      {"plain text", "this is not XML at all", 1, 0},
      {"empty file", "", 1, 1},
      {"binary", "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\xff\xd8"s, 0, 0},
      {"mismatched end tag", "<a>\n<b>\n</a>", 3, 0},
      {"bad attribute after CR LF lines", "<a>\r\n\r\n<b x=></b></a>", 3, 0},
      {"two top-level elements", "<a/>\n  <b/>", 2, 3},
      {"an attribute given twice", "<a>\n <b x=\"1\" y=\"2\" x=\"3\"/></a>", 2, 2},
      {"error after non-ASCII text", "<a>\xC3\xA9\xC3\xA9<</a>", 1, 7},
      {"byte-order mark", "\xEF\xBB\xBF<a><", 1, 4},
      {"UTF-16 file", utf16le("<a>\n\n\n<b></a>"), 4, 0},
      {"text after the root element", "<a/>\n garbage", 2, 0},
      {"text before the root element", "garbage <a/>", 1, 0},
      {"a document type declaring an entity", "<!DOCTYPE a [<!ENTITY e \"x\">]>\n<a>&e;</a>", 1, 0},
      {"a document type alone", "<?xml version=\"1.0\"?>\n<!DOCTYPE a>\n<a/>", 2, 0},
      {"only a comment", "<!-- nothing -->", 1, 0},
  };
  TempFolder folder;
  for (const Case& c : cases) {
    const auto path = folder / "bad.xml";
    writeBytes(path, c.bytes);
    xml::Document doc;
    doc.appendChild(doc.createElement("Previous"));
    const xml::LoadResult result = doc.loadFile(path);
    EXPECT_FALSE(result.ok()) << c.what;
    EXPECT_EQ(result.error, xml::LoadError::Parse) << c.what;
    EXPECT_FALSE(result.reason.empty()) << c.what;
    if (c.line != 0) {
      EXPECT_EQ(result.line, c.line) << c.what << ": " << result.reason;
    } else {
      EXPECT_GE(result.line, 1) << c.what;
    }
    if (c.column != 0) {
      EXPECT_EQ(result.column, c.column) << c.what << ": " << result.reason;
    }
    expectEmpty(doc);
  }
}

TEST(XmlLoad, RefusesWhatIsNotARegularFile) {
  TempFolder folder;
  ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0600), 0);
  std::filesystem::create_directory(folder / "sub");
  struct Case {
    std::filesystem::path path;
    const char* expected;
  };
  const Case cases[] = {
      {folder / "missing.xml", "No such file or directory"},
      {folder / "sub", "a folder, not a file"},
      {folder / "fifo", "not a regular file"},  // would block if opened for reading
      {"/dev/null", "not a regular file"},
  };
  for (const Case& c : cases) {
    xml::Document doc;
    const xml::LoadResult result = doc.loadFile(c.path);
    EXPECT_EQ(result.error, xml::LoadError::File) << c.path;
    EXPECT_NE(result.reason.find(c.path.string()), std::string::npos) << result.reason;
    EXPECT_NE(result.reason.find(c.expected), std::string::npos) << result.reason;
    EXPECT_EQ(result.line, 0);
    expectEmpty(doc);
  }
}

TEST(XmlLoad, DeclarationBecomesProcessingInstructionInUtf8) {
  TempFolder folder;
  const auto path = folder / "latin1.xml";
  writeBytes(path, "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<a v=\"caf\xE9\"/>");
  xml::Document doc;
  ASSERT_TRUE(doc.loadFile(path).ok());
  const xml::Node declaration = doc.node().firstChild();
  EXPECT_EQ(declaration.type(), xml::NodeType::ProcessingInstruction);
  EXPECT_EQ(declaration.name(), "xml");
  EXPECT_EQ(declaration.value(), "version='1.0' encoding='UTF-8'");
  EXPECT_EQ(doc.documentElement().attribute("v"), "caf\xC3\xA9");
  EXPECT_EQ(doc.toString(), "<?xml version='1.0' encoding='UTF-8'?>\n<a v=\"caf\xC3\xA9\" />\n");
}

TEST(XmlLoad, WhitespaceBetweenElementsIsKeptOnlyOnRequest) {
  const std::string text = "<a>\n  <b/>\n  <c>kept text</c>\n</a>";
  xml::Document doc;
  ASSERT_TRUE(doc.loadString(text).ok());
  EXPECT_EQ(doc.documentElement().childCount(), 2u);
  EXPECT_EQ(doc.documentElement().child(1).firstChild().value(), "kept text");

  ASSERT_TRUE(doc.loadString(text, {.preserveWhitespace = true}).ok());
  const xml::Node root = doc.documentElement();
  ASSERT_EQ(root.childCount(), 5u);
  EXPECT_EQ(root.child(0).type(), xml::NodeType::Text);
  EXPECT_EQ(root.child(0).value(), "\n  ");
  EXPECT_EQ(root.child(1).name(), "b");
}

}  // namespace
