// The string table and the placeholder formatting of its texts.
#include <gtest/gtest.h>

#include <stdexcept>

#include "ui/string_table.h"

namespace {

// Looks up texts by number and fills their placeholders, first for the platform's messages, which
// need no AddStrings call, then for texts a program adds. Nothing here takes added entries back,
// so a new test should use numbers of its own.
TEST(StringTable, ThePlatformMessagesAreThereFromTheStart) {
  EXPECT_EQ(ui::LoadString(ui::AFX_IDP_PARSE_INT), "Please enter an integer.");
  EXPECT_EQ(ui::LoadString(ui::AFX_IDP_PARSE_REAL), "Please enter a number.");
  EXPECT_EQ(ui::AfxFormatString2(ui::AFX_IDP_PARSE_INT_RANGE, "0", "100"), "Please enter an integer between 0 and 100.");
  EXPECT_EQ(ui::AfxFormatString2(ui::AFX_IDP_PARSE_REAL_RANGE, "0", "1e+06"),
            "Please enter a number between 0 and 1e+06.");
  EXPECT_EQ(ui::AfxFormatString1(ui::AFX_IDP_PARSE_STRING_SIZE, "20"), "Please enter no more than 20 characters.");
}

TEST(StringTable, AProgramsTableIsAddedOnceAndAConflictingEntryIsRefusedWhole) {
  ui::AddStrings({{57442, "Units:"}, {57445, "Enter Channel Name:"}});
  ui::AddStrings({{57442, "Units:"}});  // the same text again changes nothing
  EXPECT_EQ(ui::LoadString(57442), "Units:");
  EXPECT_EQ(ui::AfxFormatString1(57445, ""), "Enter Channel Name:");
  // 57411 is new and stands before the clashing 57442, so a table that stored entries one by one
  // until the clash would leave it behind and fail the nullopt check below.
  EXPECT_THROW(ui::AddStrings({{57411, "Enter new value"}, {57442, "Scale:"}}), std::invalid_argument);
  EXPECT_EQ(ui::LoadString(57442), "Units:");
  EXPECT_EQ(ui::LoadString(57411), std::nullopt) << "nothing of a refused table is added";
  EXPECT_EQ(ui::AfxFormatString1(4242, "x"), "");
}

TEST(StringTable, OnlyPercentOneToNineArePlaceholders) {
  struct Case {
    const char* format;
    const char* expected;
  };
  // With two arguments, %3 becomes empty text. A doubled percent is no escape: in %%1 the first
  // sign stays and the %1 after it becomes a.
  const Case cases[] = {
      {"%1 of %2", "a of b"},      {"%2%1", "ba"},        {"100%", "100%"},      {"%0 and %%1", "%0 and %a"},
      {"%3 missing", " missing"}, {"Select %1:", "Select a:"},
  };
  for (const Case& c : cases) EXPECT_EQ(ui::FormatStrings(c.format, {"a", "b"}), c.expected) << c.format;
}

}  // namespace
