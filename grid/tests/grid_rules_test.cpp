// The grid widget's rules on plain data: the leading-number reading of cell
// texts (in every locale), the layout, and the property bag's defaults.
#include <gtest/gtest.h>

#include <QString>

#include <cmath>
#include <stdexcept>

#include "apply/leading_number.h"
#include "grid/number_text.h"
#include "grid/property_bag.h"
#include "layout/control_layout.h"
#include "testing/comma_locale.h"

namespace lumetra {
namespace {

// These checks feed plain functions literal inputs and compare the results with fixed values. One
// table of texts drives the number reader twice, the second time while a decimal-comma locale
// object is alive, so a reader that followed the locale would fail on the second pass.
struct NumberCase {
  const char* text;
  double expected;
};

// Blanks, tabs and line breaks inside a number are skipped, so "1 2 3" gives 123. D marks an
// exponent as E does, and &H1F is 1 * 16 + 15 = 31.
constexpr NumberCase kNumberCases[] = {
    {"12.5 V", 12.5}, {" -3", -3},    {"1,5", 1},       {"1e3", 1000},   {"", 0},         {"abc", 0},
    {"1 2 3", 123},   {"-.5", -0.5},  {"2.5.1", 2.5},   {"1D2", 100},    {"3e", 3},       {"&H1F", 31},
    {"&o17", 15},     {"+7x", 7},     {"\t4\n2", 42},   {"1.5e-1", 0.15},
};

TEST(LeadingNumberTest, ReadsTheNumberAtTheStartWhateverTheLocale) {
  for (const NumberCase& c : kNumberCases) EXPECT_DOUBLE_EQ(LeadingNumber(QString::fromUtf8(c.text)), c.expected) << c.text;
  test_support::CommaLocale comma;
  if (comma.name().empty()) GTEST_SKIP() << "no locale with a decimal comma";
  for (const NumberCase& c : kNumberCases) EXPECT_DOUBLE_EQ(LeadingNumber(QString::fromUtf8(c.text)), c.expected) << c.text;
}

TEST(LeadingNumberTest, NumberCellsReadBackTheSameFloatInEveryLocale) {
  test_support::CommaLocale comma;
  for (float value : {0.1f, -12.5f, 1.0f / 3.0f, 3.4e38f, 1e-7f, 1000.0f}) {
    EXPECT_EQ(LeadingFloat(RoundTripText(value)), value) << RoundTripText(value).toStdString();
  }
  // 1e39 fits a double but is beyond the float limit of about 3.4e38; 1e999 is beyond a double
  // too.
  EXPECT_THROW(LeadingFloat(QStringLiteral("1e39")), std::overflow_error);
  EXPECT_THROW(LeadingNumber(QStringLiteral("1e999")), std::overflow_error);
}

TEST(ControlLayoutTest, TitlesAndStatusBarTakeTheirStripsAndTheSplitterParts) {
  const struct {
    bool titles, statusBar;
    int top, height;
  } cases[] = {{false, false, 0, 400}, {true, false, 20, 380}, {false, true, 0, 382}, {true, true, 20, 362}};
  for (const auto& c : cases) {
    const LayoutResult layout = LayOut({900, 400, 288, c.titles, c.statusBar});
    EXPECT_EQ(layout.tree, QRect(0, c.top, 288, c.height));
    // The grid starts after the 3-pixel bar, at 288 + 3 = 291, and takes the remaining 900 - 291 =
    // 609.
    EXPECT_EQ(layout.grid, QRect(291, c.top, 609, c.height));
    EXPECT_EQ(layout.splitter, QRect(288, c.top, 3, c.height));
    EXPECT_EQ(layout.title0.width(), 288);
    EXPECT_EQ(layout.title1, QRect(292, 0, 607, 20));
  }
  EXPECT_EQ(SplitterX(32, 900), 288);
  EXPECT_EQ(SplitterPercent(288, 900), 32);
  EXPECT_EQ(SplitterPercent(25, 200), 12);  // 12.5: a half goes to the even neighbour
  // Together with the line above this rules out plain truncation, which would give 13 here, and
  // rounding halves up, which would give 13 there.
  EXPECT_EQ(SplitterPercent(27, 200), 14);  // 13.5
}

TEST(PropertyBagTest, DefaultsAreLeftOutAndReadBack) {
  PropertyBag bag;
  bag.Write("Splitter", 32, 32);
  bag.Write("Titles", false);
  bag.Write("Row0", 24, 20);
  EXPECT_FALSE(bag.Contains("Splitter"));
  EXPECT_TRUE(bag.Contains("Titles"));
  EXPECT_EQ(bag.Read("Splitter", 32).toInt(), 32);
  EXPECT_EQ(bag.Read("Row0", 20).toInt(), 24);
  // Writing the default over a stored value has to remove the entry, or the old 24 would be read
  // back.
  bag.Write("Row0", 20, 20);
  EXPECT_FALSE(bag.Contains("Row0"));
}

}  // namespace
}  // namespace lumetra
