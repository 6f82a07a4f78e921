// The host's own formats: project names and the macros they give, the
// template list, and macro expansion.
#include <gtest/gtest.h>

#include "wizard_host/macro_expand.h"
#include "wizard_host/project_name.h"
#include "wizard_host/template_list.h"

namespace {

using qvnwiz::ProjectNameError;

TEST(ProjectName, AcceptsIdentifierBases) {
  for (const char* name : {"FetchData", "a", "_x9", "Peek_Data_2"}) {
    EXPECT_EQ(ProjectNameError(name), std::nullopt) << name;
  }
  // The limit itself is allowed: a name of exactly kMaxProjectName characters passes here, and the
  // refusal test below tries one character more, so the two tests hold both sides of the boundary.
  EXPECT_EQ(ProjectNameError(std::string(qvnwiz::kMaxProjectName, 'a')), std::nullopt);
}

TEST(ProjectName, RefusesNamesThatLeaveTheFolderOrAreNoIdentifier) {
  struct Case {
    // A std::string rather than a const char*, because one row has a NUL inside its six bytes. As
    // a C string it would end at "nul", which is a valid name, and the refusal would not be
    // tested.
    std::string name;
    const char* reason;
  };
  // The folder reason wins where both could apply: ".hidden" and "a\b" are no identifiers either,
  // yet they must be reported as leaving the folder. The last row spells out 64, so it has to
  // change together with kMaxProjectName.
  const Case cases[] = {
      {"", "is empty"},
      {".", "would leave the target folder"},
      {"..", "would leave the target folder"},
      {"../x", "would leave the target folder"},
      {"a/b", "would leave the target folder"},
      {"/abs", "would leave the target folder"},
      {"a\\b", "would leave the target folder"},
      {".hidden", "would leave the target folder"},
      {"9lives", "is not a valid identifier base"},
      {"has space", "is not a valid identifier base"},
      {"x$y", "is not a valid identifier base"},
      {"a-b", "is not a valid identifier base"},
      {std::string("nul\0in", 6), "is not a valid identifier base"},
      {"\xc3\xa9t\xc3\xa9", "is not a valid identifier base"},
      {std::string(qvnwiz::kMaxProjectName + 1, 'a'), "is longer than 64"},
  };
  for (const Case& c : cases) {
    const auto error = ProjectNameError(c.name);
    ASSERT_TRUE(error.has_value()) << c.name;
    EXPECT_NE(error->find(c.reason), std::string::npos) << *error;
  }
}

TEST(ProjectName, HostMacros) {
  // The name mixes cases on purpose. "Root" raises just the first letter and keeps the capital D
  // in the middle, while "ROOT" raises every letter and leaves the underscore and the digit alone.
  const qvnwiz::MacroDictionary macros = qvnwiz::HostMacros("fetch_Data2");
  EXPECT_EQ(macros.at("root"), "fetch_Data2");
  EXPECT_EQ(macros.at("Root"), "Fetch_Data2");
  EXPECT_EQ(macros.at("ROOT"), "FETCH_DATA2");
  EXPECT_EQ(macros.at("SAFE_ROOT"), "FETCH_DATA2");
}

TEST(TemplateList, ReadsCommentsFoldersFlagsAndEntries) {
  // One text covers each kind of line: a comment ending in CR LF, a folder after "/", a blank
  // line, and entries of the form resource, tab, destination. Before the resource "=" marks a
  // binary entry and ":" a resource file, so "=:" sets both flags, and neither mark stays in the
  // name.
  const auto list = qvnwiz::ParseTemplateList(
      "$$// comment\r\n/res\n\nROOT.CPP\t$$root$$.cpp\n=QVNHELPERS.H\tQvnHelpers.h\n=:ROOT.ICO\tres\\$$root$$.ico\n:ROOT.RC2\tx.rc2\n");
  ASSERT_TRUE(list.ok()) << list.error;
  EXPECT_EQ(list.value.folders, std::vector<std::string>{"res"});
  ASSERT_EQ(list.value.entries.size(), 4u);
  struct Expected {
    const char* resource;
    const char* destination;
    bool binary, resourceFile;
  };
  // Destinations come back as written: the $$root$$ macros are still unexpanded and the backslash
  // is kept.
  const Expected expected[] = {{"ROOT.CPP", "$$root$$.cpp", false, false},
                               {"QVNHELPERS.H", "QvnHelpers.h", true, false},
                               {"ROOT.ICO", "res\\$$root$$.ico", true, true},
                               {"ROOT.RC2", "x.rc2", false, true}};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(list.value.entries[i].resource, expected[i].resource);
    EXPECT_EQ(list.value.entries[i].destination, expected[i].destination);
    EXPECT_EQ(list.value.entries[i].binary, expected[i].binary);
    EXPECT_EQ(list.value.entries[i].resourceFile, expected[i].resourceFile);
  }
}

TEST(TemplateList, RefusesBadLinesWithTheirNumber) {
  for (const char* text : {"$$// ok\nNO_TAB_HERE\n", "$$// ok\n/\n", "$$// ok\n\tdest\n"}) {
    const auto list = qvnwiz::ParseTemplateList(text);
    ASSERT_FALSE(list.ok()) << text;
    EXPECT_NE(list.error.find("line 2"), std::string::npos) << list.error;
  }
}

TEST(MacroExpansion, ReplacesMacrosAndDropsTemplateComments) {
  const qvnwiz::MacroDictionary macros{{"root", "Ab"}, {"ROOT", "AB"}};
  // The comment line vanishes with its line break, so the result starts at "IDD_". Macro names are
  // case-sensitive (ROOT gives "AB", root gives "Ab"), and a single "$" is plain text.
  const auto text = qvnwiz::ExpandMacros("$$// gone\nIDD_$$ROOT$$_DIALOG $$root$$Dlg.h\nplain $ text\n", macros);
  ASSERT_TRUE(text.ok()) << text.error;
  EXPECT_EQ(text.value, "IDD_AB_DIALOG AbDlg.h\nplain $ text\n");
}

TEST(MacroExpansion, UnknownMacroIsAnError) {
  const auto text = qvnwiz::ExpandMacros("a $$nope$$ b", {});
  ASSERT_FALSE(text.ok());
  EXPECT_NE(text.error.find("$$nope$$"), std::string::npos);
}

}  // namespace
