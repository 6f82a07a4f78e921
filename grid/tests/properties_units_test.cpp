// The properties dialog's number parser, help texts, failure rules and
// window-state store.
#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "com/com_error.h"
#include "com/error_info.h"
#include "com/report_error.h"
#include "help_texts.h"
#include "number_parse.h"
#include "page_run.h"
#include "properties_memory_settings.h"
#include "window_state.h"

namespace lumetra::properties {
namespace {

// Tests the dialog's helpers without a dialog or a board. LeadingNumber turns typed text into a
// double, and WholeNumber or SingleNumber then narrows it, throwing com::ComError when the value
// does not fit. PageRun is given a failing step and a surface that writes down what it is told,
// which tells the failure rules apart. WindowState keeps its place as percentages of the screen,
// here in a settings section held in memory.
TEST(NumberParse, ReadsTheLeadingNumber) {
  // Blanks are skipped, so " 1 2" is 12, and an exponent without digits is dropped, so "1e" is 1.
  // &H and &O read base 16 and base 8: &H1F is 16 + 15 = 31. Text with no leading number gives 0,
  // not an error.
  const struct {
    const char* text;
    double value;
  } cases[] = {
      {"12abc", 12}, {"", 0},        {"1e3", 1000},    {" 1 2", 12},  {"&H1F", 31},    {"&O17", 15},
      {"-2.5", -2.5}, {"2000abc", 2000}, {"abc", 0},  {"1e", 1},     {".5x", 0.5},    {"+7", 7},
      {"3.25E-1", 0.325}, {"&h", 0}, {"&X1", 0},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(LeadingNumber(QString::fromLatin1(c.text)), c.value) << c.text;
}

TEST(NumberParse, WholeNumbersRoundHalvesToEven) {
  // A half goes to the even neighbour: 2.5 to 2 but 3.5 to 4, where rounding up would turn 2.5
  // into 3. The last entry is the largest LONG.
  const struct {
    double typed;
    LONG whole;
  } cases[] = {{2.5, 2}, {3.5, 4}, {12.5, 12}, {13.5, 14}, {-2.5, -2}, {2.4, 2}, {2147483647, 2147483647}};
  for (const auto& c : cases) EXPECT_EQ(WholeNumber(c.typed), c.whole) << c.typed;
}

TEST(NumberParse, RefusesWhatTheTypeCannotHold) {
  // Both values lie outside LONG; the second is one below its minimum.
  for (double typed : {3000000000.0, -2147483649.0}) {
    try {
      WholeNumber(typed);
      ADD_FAILURE() << typed << " was taken";
    } catch (const com::ComError& error) {
      EXPECT_EQ(error.Error(), DISP_E_OVERFLOW);
      EXPECT_EQ(error.Description(), "Overflow");
    }
  }
  // 1e39 fits a double but not a FLOAT, so the narrowing throws. 1e400 is too large even for a
  // double, so LeadingNumber itself throws.
  EXPECT_THROW(SingleNumber(LeadingNumber(u"1e39")), com::ComError);
  EXPECT_THROW(LeadingNumber(u"1e400"), com::ComError);
  EXPECT_FLOAT_EQ(SingleNumber(LeadingNumber(u"1e38")), 1e38f);
  SetErrorInfo(0, nullptr);
}

// What a page's failure rule makes of a failing step: the error event, a
// message box, nothing, or the failure passed on to the dialog's boundary.
class RecordingSurface final : public PageSurface {
 public:
  Spreadsheet& Grid(int) override { throw std::logic_error("no grids"); }
  void SetTitle(const QString&) override {}
  void SetTabSelectable(int, bool) override {}
  void ShowApplyAll(const QString&) override {}
  void ShowStepping() override {}
  HelpTexts& Help() override { return help; }
  void RaiseError(const com::ComError& error) override { told.push_back("event: " + error.Description()); }
  void ShowError(const com::ComError& error) override { told.push_back("box: " + error.Description()); }

  HelpTexts help;
  std::vector<std::string> told;
};

TEST(PageRun, EachFailureRuleEndsAFailingStepItsOwnWay) {
  const struct {
    Failure rule;
    const char* told;  // nullptr: nothing
    bool passedOn;
  } cases[] = {
      {Failure::Raise, "event: refused", false},   {Failure::RaiseGoOn, "event: refused", false},
      {Failure::MessageBox, "box: refused", false}, {Failure::Skip, nullptr, false},
      {Failure::Propagate, nullptr, true},
  };
  for (const auto& c : cases) {
    RecordingSurface surface;
    LoadedPage loaded;
    PageRun run(surface, PageObjects{}, loaded);
    // Starts as true so that the false expected below has to come from Run. When the failure is
    // passed on, Run does not return and the value says nothing.
    bool ended = true;
    bool passedOn = false;
    try {
      ended = run.Run(c.rule, [] { com::ThrowComError(com::ReportError(E_FAIL, GUID{}, GUID{}, "refused")); });
    } catch (const com::ComError& error) {
      passedOn = error.Description() == "refused";
    }
    EXPECT_EQ(passedOn, c.passedOn);
    if (!c.passedOn) {
      EXPECT_FALSE(ended);
    }
    EXPECT_EQ(surface.told, c.told ? std::vector<std::string>{c.told} : std::vector<std::string>{});
    // A skipped failure leaves no error pending on the thread.
    CComPtr<IErrorInfo> pending;
    if (c.rule == Failure::Skip) {
      // GetErrorInfo returns S_OK only if an error object was pending on the thread.
      EXPECT_NE(GetErrorInfo(0, &pending), S_OK);
    }
    // Clears what this rule may have left pending, so that the next case starts without it.
    SetErrorInfo(0, nullptr);
  }
}

// The row comes before the tab in both Add and GetString. A pair without an entry gives an empty
// string.
TEST(HelpTexts, TheFirstEntryOfATabAndRowAnswers) {
  HelpTexts help;
  help.Add(QStringLiteral("first"), 2, 1);
  help.Add(QStringLiteral("second"), 2, 1);
  help.Add(QStringLiteral("other tab"), 2, 0);
  EXPECT_EQ(help.GetString(2, 1), QStringLiteral("first"));
  EXPECT_EQ(help.GetString(2, 0), QStringLiteral("other tab"));
  EXPECT_EQ(help.GetString(3, 1), QString());
  help.Clear();
  EXPECT_EQ(help.Count(), 0);
}

using properties_test::MemorySection;

const ScreenTwips kScreen{QSize(15360, 11520), QRect(0, 0, 15360, 11520)};

TEST(WindowState, RestoresPercentagesOfTheScreen) {
  MemorySection settings;
  settings.values = {{"Top", "10"}, {"Left", "20"}, {"Width", "30"}, {"Height", "40"}};
  // Left is 20% of 15360 = 3072 and top 10% of 11520 = 1152; 30% of the width and 40% of the
  // height both make 4608.
  EXPECT_EQ(WindowState(settings).Restore(QSize(4470, 5025), kScreen), QRect(3072, 1152, 4608, 4608));
}

TEST(WindowState, CentresWithoutASavedTop) {
  MemorySection settings;
  settings.values = {{"Top", "-1"}, {"Left", "90"}, {"Width", "90"}};
  // The saved left and width are ignored too: (15360 - 4470) / 2 = 5445 and (11520 - 5025) / 2 =
  // 3247.5, cut to 3247.
  EXPECT_EQ(WindowState(settings).Restore(QSize(4470, 5025), kScreen), QRect(5445, 3247, 4470, 5025));
}

TEST(WindowState, KeepsARestoredWindowOnTheAvailableScreen) {
  MemorySection settings;
  settings.values = {{"Top", "95"}, {"Left", "0"}, {"Width", "30"}, {"Height", "100"}};
  const ScreenTwips screen{QSize(15360, 11520), QRect(0, 300, 15360, 10800)};
  // The full height of 11520 is cut to the 10800 available, and the top, 95% or 10944, moves up to
  // 300 so that the window fits.
  EXPECT_EQ(WindowState(settings).Restore(QSize(4470, 5025), screen), QRect(0, 300, 4608, 10800));
}

// A place that does not read back as shares of the screen is no place: the
// window opens centred at its own size.
TEST(WindowState, AnUnreadablePlaceCentresTheWindow) {
  const struct {
    const char* key;
    const char* text;
  } cases[] = {{"Top", "abc"},     {"Left", "1e400"}, {"Width", "-5"},   {"Height", "0"},
               {"Left", "-50"},    {"Height", "150"}, {"Top", "101"},    {"Width", "nan"},
               {"Height", "inf"},  {"Top", ""},       {"Width", "3e38"}, {"Left", "12abc"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.key) + "=" + c.text);
    MemorySection settings;
    settings.values = {{"Top", "10"}, {"Left", "20"}, {"Width", "30"}, {"Height", "40"}};
    // Spoils one entry of a readable place, so that entry alone causes the centring. "12abc"
    // counts as unreadable here, though LeadingNumber would take 12 from it.
    settings.values[c.key] = QString::fromLatin1(c.text);
    EXPECT_EQ(WindowState(settings).Restore(QSize(4470, 5025), kScreen), QRect(5445, 3247, 4470, 5025));
  }
}

TEST(WindowState, SavedPercentagesReadBackOnAnotherScreen) {
  MemorySection settings;
  WindowState state(settings);
  state.Save(QRect(1536, 1152, 3072, 2304), QSize(15360, 11520));
  EXPECT_EQ(settings.values.at("Top"), QStringLiteral("10"));
  EXPECT_EQ(settings.values.at("Width"), QStringLiteral("20"));
  const ScreenTwips larger{QSize(28800, 16200), QRect(0, 0, 28800, 16200)};
  // 10% and 20% of the larger screen: 2880 and 5760 across, 1620 and 3240 down. The 100 x 100
  // default is not used, since the saved place is readable.
  EXPECT_EQ(WindowState(settings).Restore(QSize(100, 100), larger), QRect(2880, 1620, 5760, 3240));
}

}  // namespace
}  // namespace lumetra::properties
