#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "expected_texts.h"
#include "com/ccombstr.h"
#include "com/ccomvariant.h"
#include "com/testing/leak_check.h"
#include "persist/create_persist_node.h"
#include "persist/file_header.h"
#include "persist/persist_io.h"
#include "persist/persist_keys.h"
#include "persist_test_support.h"
#include "quendo/base_interfaces.h"
#include "quendo/errors.h"

namespace {

using namespace quendo;
using persist_test::ReadFile;
using persist_test::TakeErrorText;
using persist_test::TempFolder;
using persist_test::WriteFile;
using Node = CComPtr<IQvnPersistNode>;

Node NewNode() {
  Node node;
  EXPECT_EQ(CreatePersistNode(&node), S_OK);
  return node;
}

Node TopLevel() {
  Node node = NewNode();
  EXPECT_EQ(node->Initialize(nullptr, PersistKey(pkTopLevelNode)), S_OK);
  return node;
}

CComPtr<IUnknown> DocumentOf(IQvnPersistNode* top) {
  CComPtr<IUnknown> document;
  EXPECT_EQ(top->FetchTopLevelNode(&document), S_OK);
  return document;
}

Node Element(IQvnPersistNode* top, UINT key) {
  Node node;
  EXPECT_EQ(CreateKeyNode(DocumentOf(top), key, &node), S_OK);
  return node;
}

Node Loaded(const std::string& path) {
  Node node = NewNode();
  EXPECT_EQ(node->Load(CComVariant(path.c_str())), S_OK) << TakeErrorText();
  return node;
}

Node Child(IQvnPersistNode* node, UINT key) {
  Node child;
  EXPECT_EQ(LoadKeyChild(node, key, &child), S_OK);
  EXPECT_TRUE(child) << com::Utf16ToUtf8(PersistKeyText(key));
  return child;
}

// One attribute of every kind a writer hands over, with the text the file
// must hold and the type a reader converts it to.
struct AttributeRow {
  UINT key;
  CComVariant written;
  const char* text;
  VARTYPE readAs;
};

std::vector<AttributeRow> AttributeRows() {
  return {
      {pkName, CComVariant("Acq <1> & \"\xC3\xA9\""), "Acq &lt;1> &amp; &quot;\xC3\xA9&quot;", VT_BSTR},
      {pkBufferMode, CComVariant(LONG{2}), "\"2\"", VT_I4},
      {pkPreStartScanCount, CComVariant(LONG{-2147483647 - 1}), "\"-2147483648\"", VT_I4},
      {pkDeviceType, CComVariant(LONG{0x20000000}), "\"536870912\"", VT_I4},
      {pkDifferentialMode, CComVariant(SHORT{-32768}), "\"-32768\"", VT_I2},
      {pkSimulatedMode, CComVariant(true), "\"-1\"", VT_BOOL},
      {pkPeekNewest, CComVariant(false), "\"0\"", VT_BOOL},
      {pkScanRate, CComVariant(1234.567f), "\"1234.567\"", VT_R4},
      {pkUserM, CComVariant(1.5e-20f), "\"1.5E-20\"", VT_R4},
      {pkUserB, CComVariant(-3.4028235e38f), "\"-3.4028235E+38\"", VT_R4},
      {pkFrequency, CComVariant(0.1), "\"0.1\"", VT_R8},
      {pkExcitation, CComVariant(-1.2345678901234567e300), "\"-1.2345678901234567E+300\"", VT_R8},
      {pkDataFileName, CComVariant(""), "DataFileName=\"\"", VT_BSTR},
  };
}

TEST(PersistNode, TreeOfEveryKindOfAttributeReadsBackEqual) {
  TempFolder folder;
  const std::string path = folder / "acq.xml";
  const auto rows = AttributeRows();
  {
    Node top = TopLevel();
    Node acquisition = Element(top, pkAcquisition);
    Node config = Element(top, pkConfig);
    Node scanList = Element(top, pkScanList);
    for (const LONG id : {3, 1}) {
      Node item = Element(top, pkScannedObject);
      ASSERT_EQ(WriteKeyProperty(item, pkScannableID, CComVariant(id)), S_OK);
      ASSERT_EQ(scanList->AppendNode(item), S_OK);
    }
    for (const AttributeRow& row : rows) ASSERT_EQ(WriteKeyProperty(config, row.key, row.written), S_OK) << row.text;
    ASSERT_EQ(WriteKeyProperty(acquisition, pkName, CComVariant("first")), S_OK);
    ASSERT_EQ(WriteKeyProperty(acquisition, pkName, CComVariant("second")), S_OK);  // replaces
    ASSERT_EQ(config->AppendNode(scanList), S_OK);
    ASSERT_EQ(acquisition->AppendNode(config), S_OK);
    ASSERT_EQ(top->AppendNode(acquisition), S_OK);
    ASSERT_EQ(top->Save(CComVariant(path.c_str())), S_OK) << TakeErrorText();
  }
  const std::string file = ReadFile(path);
  for (const AttributeRow& row : rows) EXPECT_NE(file.find(row.text), std::string::npos) << row.text << "\n" << file;

  Node acquisition = Child(Loaded(path), pkAcquisition);
  CComBSTR name;
  EXPECT_EQ(ReadKeyText(acquisition, pkName, &name), S_OK);
  EXPECT_EQ(com::BstrView(name), u"second");
  Node config = Child(acquisition, pkConfig);
  for (const AttributeRow& row : rows) {
    CComVariant read;
    EXPECT_EQ(ReadKeyProperty(config, row.key, row.readAs, &read), S_OK) << row.text;
    EXPECT_TRUE(read == row.written) << row.text;
  }
  Node scanList = Child(config, pkScanList);
  std::vector<LONG> ids;
  LONG count = 0;
  ASSERT_EQ(scanList->get_ChildCount(&count), S_OK);
  for (LONG k = 0; k < count; ++k) {
    Node item;
    ASSERT_EQ(scanList->LoadChildByIndex(k, &item), S_OK);
    LONG id = 0;
    if (ReadKeyLong(item, pkScannableID, &id) == S_OK) ids.push_back(id);
    TakeErrorText();  // the white space between elements has no attributes
  }
  EXPECT_EQ(ids, (std::vector<LONG>{3, 1}));
}

TEST(PersistNode, FileBeginsWithDeclarationAndHeaderComment) {
  TempFolder folder;
  const std::string path = folder / "acq.xml";
  Node top = TopLevel();
  ASSERT_EQ(top->AppendNode(Element(top, pkAcquisition)), S_OK);
  ASSERT_EQ(top->Save(CComVariant(path.c_str())), S_OK);
  const std::string file = ReadFile(path);
  const std::regex start(
      "^<\\?xml version='1\\.0' encoding='UTF-8'\\?>\\s*"
      "<!--Quendo Persistence File\nDLL Version 1\\.1\\.0\\.0Last modified:  "
      "[1-9]\\d?/[1-9]\\d?/\\d{4}  [1-9]?\\d:[1-9]?\\d\r\n-->\\s*<Acquisition ?/>\\s*$");
  EXPECT_TRUE(std::regex_search(file, start)) << file;
  EXPECT_EQ(file.find("TopLevelNode"), std::string::npos);
}

TEST(PersistNode, HeaderCommentHasNoLeadingZeros) {
  std::tm when{};
  when.tm_year = 2024 - 1900;
  when.tm_mon = 2;
  when.tm_mday = 7;
  when.tm_hour = 9;
  when.tm_min = 5;
  EXPECT_EQ(HeaderComment(when), "Quendo Persistence File\nDLL Version 1.1.0.0Last modified:  3/7/2024  9:5\r\n");
}

TEST(PersistNode, MissingAttributeIsStatusOneAndReadsAsNothing) {
  TempFolder folder;
  const std::string path = folder / "store.xml";
  WriteFile(path, "<DataStore BufferMode='7'/>");
  Node store = Child(Loaded(path), pkDataStore);

  CComVariant value(LONG{5});
  EXPECT_EQ(store->LoadProperty(PersistKey(pkWriteDataToFile), &value), S_FALSE);
  EXPECT_EQ(value.vt, VT_EMPTY);
  EXPECT_EQ(store->LoadProperty(PersistKey(pkBufferMode), &value), S_OK);
  EXPECT_TRUE(value == CComVariant("7"));

  LONG number = 9;
  VARIANT_BOOL flag = VARIANT_TRUE;
  CComBSTR text(u"old");
  EXPECT_EQ(ReadKeyLong(store, pkWriteDataToFile, &number), S_FALSE);
  EXPECT_EQ(ReadKeyBool(store, pkWriteDataToFile, &flag), S_FALSE);
  EXPECT_EQ(ReadKeyText(store, pkDataFileName, &text), S_FALSE);
  EXPECT_EQ(number, 0);
  EXPECT_EQ(flag, VARIANT_FALSE);
  EXPECT_TRUE(text.IsEmpty());
  EXPECT_EQ(ReadKeyLong(store, pkBufferMode, &number), S_OK);
  EXPECT_EQ(number, 7);
}

TEST(PersistNode, TextThatIsNoNumberFailsTheConversion) {
  TempFolder folder;
  const std::string path = folder / "config.xml";
  WriteFile(path, "<Config ScanRate='1,5' PreStartScanCount='many'/>");
  Node config = Child(Loaded(path), pkConfig);
  FLOAT rate = 7;
  LONG count = 7;
  EXPECT_TRUE(FAILED(ReadKeyFloat(config, pkScanRate, &rate)));
  EXPECT_TRUE(FAILED(ReadKeyLong(config, pkPreStartScanCount, &count)));
  EXPECT_EQ(rate, 7);
  EXPECT_EQ(count, 7);
}

TEST(PersistNode, ChildrenByNameIgnoreCaseAndByIndexIncludeText) {
  TempFolder folder;
  const std::string path = folder / "acq.xml";
  WriteFile(path, "<?xml version='1.0'?>\n<acquisition Name='a'>\n  <devices/>\n  <!-- note -->\n</acquisition>\n");
  Node acquisition = Child(Loaded(path), pkAcquisition);
  EXPECT_TRUE(Child(acquisition, pkDevices));
  Node none;
  EXPECT_EQ(LoadKeyChild(acquisition, pkConfig, &none), S_OK);
  EXPECT_FALSE(none);

  LONG count = 0;
  ASSERT_EQ(acquisition->get_ChildCount(&count), S_OK);
  EXPECT_EQ(count, 5);  // text, devices, text, comment, text
  Node text;
  ASSERT_EQ(acquisition->LoadChildByIndex(0, &text), S_OK);
  CComVariant value;
  EXPECT_EQ(text->LoadProperty(PersistKey(pkName), &value), VYX_E_NO_ATTRIBUTES);
  EXPECT_EQ(TakeErrorText(), "LoadProperty failed -- node has no attributes.");
  Node devices;
  ASSERT_EQ(acquisition->LoadChildByIndex(1, &devices), S_OK);
  EXPECT_EQ(devices->LoadProperty(PersistKey(pkName), &value), S_FALSE);
}

TEST(PersistNode, FilesThatHoldNoDocument) {
  TempFolder folder;
  WriteFile(folder / "text.xml", "this is not XML");
  WriteFile(folder / "broken.xml", "<Acquisition><Config></Acquisition>");
  WriteFile(folder / "empty.xml", "");
  std::filesystem::create_directory(folder / "folder.xml");
  const std::string longName = std::string(240, 'n') + ".xml";  // the text is longer than any fixed buffer
  for (const std::string name :
       {"text.xml", "broken.xml", "empty.xml", "folder.xml", "missing.xml", longName.c_str()}) {
    const std::string path = folder / name;
    Node node = NewNode();
    EXPECT_EQ(node->Load(CComVariant(path.c_str())), VYX_E_NO_ACQUISITION_IN_FILE) << name;
    EXPECT_EQ(TakeErrorText(), "A valid acquisition was not found at [" + path + "].");
    LONG count = 0;
    EXPECT_EQ(node->get_ChildCount(&count), VYX_E_NODE_EMPTY) << "a failed load leaves the node empty";
    TakeErrorText();
  }
}

TEST(PersistNode, NumbersUseThePointInACommaLocale) {
  persist_test::CommaLocale locale;
  if (locale.name().empty()) GTEST_SKIP() << "no locale with a decimal comma could be installed or built";
  TempFolder folder;
  const std::string path = folder / "acq.xml";
  {
    Node top = TopLevel();
    Node config = Element(top, pkConfig);
    ASSERT_EQ(WriteKeyProperty(config, pkScanRate, CComVariant(1.5f)), S_OK);
    ASSERT_EQ(WriteKeyProperty(config, pkUserB, CComVariant(-0.25)), S_OK);
    ASSERT_EQ(top->AppendNode(config), S_OK);
    ASSERT_EQ(top->Save(CComVariant(path.c_str())), S_OK);
  }
  const std::string file = ReadFile(path);
  EXPECT_NE(file.find("ScanRate=\"1.5\""), std::string::npos) << file;
  EXPECT_NE(file.find("UserB=\"-0.25\""), std::string::npos) << file;
  Node config = Child(Loaded(path), pkConfig);
  FLOAT rate = 0;
  DOUBLE offset = 0;
  EXPECT_EQ(ReadKeyFloat(config, pkScanRate, &rate), S_OK);
  EXPECT_EQ(ReadKeyDouble(config, pkUserB, &offset), S_OK);
  EXPECT_EQ(rate, 1.5f);
  EXPECT_EQ(offset, -0.25);
}

// ---- failures: code and error text of each ----

constexpr const char* kNoErrorInfo = "<none>";
constexpr const char* kModelText = "";  // the code's standard text (expected_texts.h)

struct FailureRow {
  const char* name;
  std::function<HRESULT()> call;
  HRESULT code;
  std::string text;
};

void CheckFailures(const std::vector<FailureRow>& rows) {
  for (const FailureRow& row : rows) {
    EXPECT_EQ(row.call(), row.code) << row.name;
    const std::string expected = row.text == kModelText ? expected_texts::StandardText(row.code) : row.text;
    EXPECT_EQ(TakeErrorText(), expected) << row.name;
  }
}

TEST(PersistNode, EmptyNodeFailures) {
  const Node empty = NewNode();
  const Node top = TopLevel();
  CComVariant value;
  CComPtr<IUnknown> unknown;
  Node child;
  LONG count = 0;
  CComPtr<IQvnPersistNodeXML> xmlEmpty;
  ASSERT_EQ(empty.QueryInterface(&xmlEmpty), S_OK);
  CheckFailures({
      {"AppendNode", [&] { return empty->AppendNode(Element(top, pkConfig)); }, VYX_E_NODE_EMPTY, kModelText},
      {"WriteProperty", [&] { return empty->WriteProperty(PersistKey(pkName), CComVariant(1L)); }, VYX_E_NODE_EMPTY,
       kModelText},
      {"Save", [&] { return empty->Save(CComVariant("x.xml")); }, VYX_E_NODE_EMPTY, kModelText},
      {"FetchTopLevelNode", [&] { return empty->FetchTopLevelNode(&unknown); }, VYX_E_NO_TOP_LEVEL_NODE, kModelText},
      {"LoadProperty", [&] { return empty->LoadProperty(PersistKey(pkName), &value); }, VYX_E_NODE_EMPTY, kModelText},
      {"LoadChild", [&] { return empty->LoadChild(PersistKey(pkName), &child); }, VYX_E_NODE_EMPTY, kModelText},
      {"ChildCount", [&] { return empty->get_ChildCount(&count); }, VYX_E_NODE_EMPTY, kModelText},
      {"LoadChildByIndex", [&] { return empty->LoadChildByIndex(0, &child); }, VYX_E_NODE_EMPTY, kModelText},
      {"GetDOMNodePtr", [&] { return xmlEmpty->GetDOMNodePtr(&unknown); }, VYX_E_NODE_EMPTY, kModelText},
      {"appending an empty node", [&] { return top->AppendNode(empty); }, VYX_E_NODE_EMPTY, kModelText},
      {"appending nothing", [&] { return empty->AppendNode(nullptr); }, S_OK, kNoErrorInfo},
  });
}

TEST(PersistNode, InitializeFailures) {
  const Node top = TopLevel();
  const Node config = Element(top, pkConfig);
  CComPtr<IQvnPersistNodeXML> xmlConfig;
  ASSERT_EQ(config.QueryInterface(&xmlConfig), S_OK);
  CComPtr<IUnknown> elementDom;
  ASSERT_EQ(xmlConfig->GetDOMNodePtr(&elementDom), S_OK);
  Node node = NewNode();
  CheckFailures({
      {"no document", [&] { return node->Initialize(nullptr, PersistKey(pkConfig)); }, VYX_E_NO_DOCUMENT, kModelText},
      {"a persistence node", [&] { return node->Initialize(top, PersistKey(pkConfig)); }, VYX_E_NOT_A_DOCUMENT,
       kModelText},
      {"an element", [&] { return node->Initialize(elementDom, PersistKey(pkConfig)); }, VYX_E_NOT_A_DOCUMENT,
       kModelText},
      {"an invalid name", [&] { return node->Initialize(DocumentOf(top), CComBSTR(u"two words")); }, E_INVALIDARG,
       "Initialize failed -- \"two words\" is not a valid element name."},
      {"top level in any case", [&] { return node->Initialize(nullptr, CComBSTR(u"toplevelnode")); }, S_OK,
       kNoErrorInfo},
      {"re-initialised as an element",
       [&] {
         const HRESULT hr = node->Initialize(DocumentOf(top), PersistKey(pkConfig));
         return FAILED(hr) ? hr : node->Save(CComVariant("never.xml"));
       },
       E_NOTIMPL, "This node isn't the top-level node -- can't persist it by itself.  This will be supported later..."},
  });
}

TEST(PersistNode, ElementAndDocumentFailures) {
  TempFolder folder;
  const Node top = TopLevel();
  const Node config = Element(top, pkConfig);
  const Node scanList = Element(top, pkScanList);
  ASSERT_EQ(config->AppendNode(scanList), S_OK);
  const Node otherTop = TopLevel();
  CComPtr<IUnknown> unknown;
  CComVariant value;
  Node child;
  const std::string unwritable = folder / "no-such-folder/acq.xml";
  CComPtr<IQvnPersistNodeXML> xmlNode;
  ASSERT_EQ(NewNode().QueryInterface(&xmlNode), S_OK);
  CComVariant noName(LONG{E_OUTOFMEMORY}, VT_ERROR);
  CheckFailures({
      {"Save of an element", [&] { return config->Save(CComVariant((folder / "c.xml").c_str())); }, E_NOTIMPL,
       "This node isn't the top-level node -- can't persist it by itself.  This will be supported later..."},
      {"FetchTopLevelNode of an element", [&] { return config->FetchTopLevelNode(&unknown); }, VYX_E_NO_TOP_LEVEL_NODE,
       kModelText},
      {"WriteProperty on the document", [&] { return top->WriteProperty(PersistKey(pkName), CComVariant("a")); },
       VYX_E_NO_ATTRIBUTES, "WriteProperty failed -- node has no attributes."},
      {"LoadProperty on the document", [&] { return top->LoadProperty(PersistKey(pkName), &value); },
       VYX_E_NO_ATTRIBUTES, "LoadProperty failed -- node has no attributes."},
      {"an invalid attribute name", [&] { return config->WriteProperty(CComBSTR(u"1st"), CComVariant(1L)); },
       E_INVALIDARG,
       "WriteProperty failed -- \"1st\" is not a valid attribute name or its value holds a NUL character."},
      {"a value without text", [&] { return config->WriteProperty(PersistKey(pkName), CComVariant(top.Get())); },
       DISP_E_TYPEMISMATCH, "WriteProperty failed -- the value of \"Name\" cannot be written as text."},
      {"index past the end", [&] { return config->LoadChildByIndex(1, &child); }, VYX_E_INDEX_OUT_OF_RANGE, kModelText},
      {"negative index", [&] { return config->LoadChildByIndex(-1, &child); }, VYX_E_INDEX_OUT_OF_RANGE, kModelText},
      {"node of another document", [&] { return otherTop->AppendNode(config); }, E_INVALIDARG,
       "AppendNode failed -- the child node cannot be placed under this node."},
      {"an ancestor under its descendant", [&] { return scanList->AppendNode(config); }, E_INVALIDARG,
       "AppendNode failed -- the child node cannot be placed under this node."},
      {"a second root element",
       [&] {
         RETURN_IF_FAILED(top->AppendNode(Element(top, pkAcquisition)));
         return top->AppendNode(Element(top, pkAcquisition));
       },
       E_INVALIDARG, "AppendNode failed -- the child node cannot be placed under this node."},
      {"SetInternalNode of a non-DOM object", [&] { return xmlNode->SetInternalNode(top); }, E_NOINTERFACE,
       "SetInternalNode failed -- the object is not an XML DOM node."},
      {"Save with a name that could not be made", [&] { return top->Save(noName); }, E_OUTOFMEMORY, kNoErrorInfo},
      {"Load with a name that could not be made", [&] { return NewNode()->Load(noName); }, E_OUTOFMEMORY, kNoErrorInfo},
      {"Save with a name that is no text", [&] { return top->Save(CComVariant(top.Get())); }, DISP_E_TYPEMISMATCH,
       "Save failed -- the file name is not a text."},
  });
  // The DOM's reason follows the file name.
  EXPECT_EQ(top->Save(CComVariant(unwritable.c_str())), E_FAIL);
  EXPECT_EQ(TakeErrorText().rfind("Save failed -- cannot save to \"" + unwritable + "\": ", 0), 0u);
  EXPECT_FALSE(std::filesystem::exists(unwritable));
}

TEST(PersistNode, NullOutParametersGiveTheModelCodeWithoutErrorInfo) {
  const Node top = TopLevel();
  CComPtr<IQvnPersistNodeXML> xmlTop;
  ASSERT_EQ(top.QueryInterface(&xmlTop), S_OK);
  CheckFailures({
      {"CreatePersistNode", [] { return CreatePersistNode(nullptr); }, VYX_E_NULL_POINTER, kNoErrorInfo},
      {"FetchTopLevelNode", [&] { return top->FetchTopLevelNode(nullptr); }, VYX_E_NULL_POINTER, kNoErrorInfo},
      {"LoadProperty", [&] { return top->LoadProperty(PersistKey(pkName), nullptr); }, VYX_E_NULL_POINTER,
       kNoErrorInfo},
      {"LoadChild", [&] { return top->LoadChild(PersistKey(pkName), nullptr); }, VYX_E_NULL_POINTER, kNoErrorInfo},
      {"ChildCount", [&] { return top->get_ChildCount(nullptr); }, VYX_E_NULL_POINTER, kNoErrorInfo},
      {"LoadChildByIndex", [&] { return top->LoadChildByIndex(0, nullptr); }, VYX_E_NULL_POINTER, kNoErrorInfo},
      {"GetDOMNodePtr", [&] { return xmlTop->GetDOMNodePtr(nullptr); }, VYX_E_NULL_POINTER, kNoErrorInfo},
  });
}

TEST(PersistNode, IsAModelObjectNamedXmlPersistNode) {
  const Node node = NewNode();
  CComPtr<IVyxBase> base;
  ASSERT_EQ(node.QueryInterface(&base), S_OK);
  CComBSTR name;
  ASSERT_EQ(base->get_Name(&name), S_OK);
  EXPECT_EQ(com::BstrView(name), u"XML PersistNode");
}

}  // namespace
