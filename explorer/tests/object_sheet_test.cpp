// The sheets of expansion objects on the real model: the Name page with the
// card's own settings page, the Pxm9's RTD type page first, and the rows.
#include "sheet_fixture.h"
#include "sheets/object_sheets.h"
#include "testing/text_fits.h"

namespace sheets_test {
namespace {

// Runs the property sheets of expansion cards through scripts that work the controls while the
// sheet is open, then reads the card's own interfaces to see what was written. AddCard supplies a
// new card on the fixture's board, and the callback given to RunObjectSheet presses the button
// that ends the sheet. The model is read only after that, so the checks cover what OK has stored.
// The row test at the end needs neither board nor sheet and looks up captions and pages directly.
class ObjectSheetTest : public SheetTest {
 protected:
  // EXPECT is used because a fatal gtest assertion cannot stand in a function that returns a
  // value. If Add fails, the test goes on with whatever pointer it left.
  CComPtr<IAnalogInput> AddCard(AnalogInputType type, DeviceBaseChannel base) {
    CComPtr<IAnalogInputs> inputs;
    EXPECT_EQ(board_->get_AnalogInputs(&inputs), S_OK);
    CComPtr<IAnalogInput> input;
    EXPECT_EQ(inputs->Add(type, base, Missing(), &input), S_OK);
    return input;
  }
};

TEST_F(ObjectSheetTest, CardSettingsPageWritesTheCardsCompensationAndTheNameGoesToTheTree) {
  const CComPtr<IAnalogInput> card = AddCard(aitPxm19, dbcVyxChannel4);
  const std::optional<std::string> renamed =
      RunObjectSheet(CComPtr<IVyxBase>(card.Get()), [](ui::PropertySheet& sheet) {
        EXPECT_EQ(sheet.windowTitle().toStdString(), "Pxm19 Properties");
        EXPECT_EQ(Tabs(sheet), (std::vector<std::string>{"Name", "Settings"}));
        auto* name = ControlOn<QLineEdit>(sheet, 0);
        // Qt sends textEdited only for typing, not for setText, so the script emits it by hand;
        // activated on the combo boxes is emitted for the same reason.
        name->setText("Oven TCs");
        emit name->textEdited("Oven TCs");
        // A failed ASSERT in here leaves the script only; the test body after RunObjectSheet still
        // runs.
        ASSERT_TRUE(sheet.SetActivePage(1));
        auto* list = ControlOn<QComboBox>(sheet, 1);
        ASSERT_EQ(list->count(), 2);
        EXPECT_EQ(list->itemText(0).toStdString(), "Shorted Channel");
        EXPECT_EQ(list->currentIndex(), 0);
        list->setCurrentIndex(1);
        emit list->activated(1);
        test_support::SaveScreenshot(sheet, QStringLiteral(QUENDO_ARTIFACTS_DIR "/card_settings_sheet.png"));
        test_support::ExpectTextFits(sheet, QStringLiteral("card_settings_sheet.png"));
        sheet.PressButton(Button::Ok);
      });
  EXPECT_EQ(renamed, "Oven TCs");
  // Preset to the choice the page opened with, so a getter that leaves the variable alone fails
  // the check below.
  CompensationType compensation = ctShortedChannel;
  ASSERT_EQ(card.As<IPxm19>()->get_Compensation(&compensation), S_OK);
  EXPECT_EQ(compensation, ctNone);
}

TEST_F(ObjectSheetTest, Pxm9SheetShowsItsRtdTypeFirstAndWritesTheJumpers) {
  const CComPtr<IAnalogInput> card = AddCard(aitPxm9, dbcVyxChannel5);
  RunObjectSheet(CComPtr<IVyxBase>(card.Get()), [](ui::PropertySheet& sheet) {
    EXPECT_EQ(Tabs(sheet), (std::vector<std::string>{"RTD Type", "Name"}));
    auto* list = ControlOn<QComboBox>(sheet, 0);
    EXPECT_EQ(list->currentText().toStdString(), "100 Ohms");
    // Entry 2 of the list has to arrive in the card as drt1000ohms.
    list->setCurrentIndex(2);
    emit list->activated(2);
    sheet.PressButton(Button::Ok);
  });
  Pxm9RTDType jumpers = drt100ohms;
  ASSERT_EQ(card.As<IPxm9>()->get_RTDTypeJumpers(&jumpers), S_OK);
  EXPECT_EQ(jumpers, drt1000ohms);
}

TEST_F(ObjectSheetTest, AnItemWithoutObjectOpensNothing) {
  bool shown = false;
  // The script runs only if a sheet opens, so the flag staying false shows that none did.
  WithSheet([&shown](ui::PropertySheet&) { shown = true; },
            [] { EXPECT_FALSE(sheets::OnExpansionProperties(nullptr, [](const std::string&) {})); });
  EXPECT_FALSE(shown);
}

TEST(ObjectSheetRows, KindsKeepTheirCaptionsAndPages) {
  // The type is a plain LONG because its enumeration changes with objectType; the counter row
  // simply passes 0.
  struct Case {
    ObjectType objectType;
    LONG type;
    const char* caption;
    sheets::ObjectPage page;
    int pageType;
  };
  const Case cases[] = {
      {otAI, aitTqm10H, "Tqm10 Properties", sheets::ObjectPage::kModuleOptions, 114},
      {otAI, aitPxm43, "Pxm43 Properties", sheets::ObjectPage::kCardSettings, 43},
      {otDIO, diotTrxDirect, "P2 Properties", sheets::ObjectPage::kNone, 0},
      {otCounter, 0, "Counter Properties", sheets::ObjectPage::kNone, 0},
      {otAO, aotPxm5, "Pxm5 Properties", sheets::ObjectPage::kNone, 0},
  };
  for (const Case& c : cases) {
    const sheets::ObjectSheetRow* row = sheets::ObjectSheetOf(c.objectType, c.type);
    // Fatal, since the checks below dereference the row.
    ASSERT_NE(row, nullptr) << c.caption;
    EXPECT_STREQ(row->caption, c.caption);
    EXPECT_EQ(row->page, c.page) << c.caption;
    EXPECT_EQ(row->pageType, c.pageType) << c.caption;
  }
  // A kind without a sheet gives a null row, so callers have to test the pointer.
  EXPECT_EQ(sheets::ObjectSheetOf(otAI, aitKthAnalogSE), nullptr);
  EXPECT_EQ(sheets::ObjectSheetOf(otDIO, diotKthDigitalInput), nullptr);
}

}  // namespace
}  // namespace sheets_test
