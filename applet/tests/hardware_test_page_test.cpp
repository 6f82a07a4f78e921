// The hardware test page on the default machine: the board's resource test
// through the hardware API library loaded by name, and the driver's own
// failure text for a unit whose cable is unplugged.
#include <QLabel>
#include <QPushButton>

#include "applet_fixture.h"
#include "inventory_dialog.h"
#include "sim/machine.h"
#include "sim/parallel_port.h"
#include "test_page.h"
#include "vorq/config_store/device_list.h"

namespace applet::testing {
namespace {

using HardwareTestPageTest = AppletTest;

gui::TestPage* testPage(ui::PropertySheet& sheet) {
  return sheet.GetPageCount() < 2 ? nullptr : dynamic_cast<gui::TestPage*>(sheet.GetPage(1));
}

TEST_F(HardwareTestPageTest, TheBoardsResourceTestShowsWhereTheBoardSits) {
  gui::InventoryDialog inventory;
  inventory.rebuildTree();
  ASSERT_TRUE(inventory.selectItem("PciBoard"));
  onSheet = [this](ui::PropertySheet& sheet) {
    gui::TestPage* page = testPage(sheet);
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(sheet.SetActivePage(1));
    EXPECT_EQ(page->namesColumn()->text(), "No tests have been run.\nTo run click Test.\n");
    services_->messageBox->answers.push_back(ui::IDYES);
    page->resourceButton()->click();
    EXPECT_TRUE(page->errorArea()->isHidden());
    const QString names = page->namesColumn()->text();
    const QString results = page->resultsColumn()->text();
    EXPECT_TRUE(names.startsWith("Resource Tests \n   Base Address Test\n")) << names.toStdString();
    EXPECT_TRUE(results.startsWith("\n--> Bus: 0 - Slot: 5\n")) << results.toStdString();
    EXPECT_TRUE(names.contains("Performance Tests")) << names.toStdString();
    EXPECT_TRUE(page->fifoButton()->isHidden());
    screenshot(sheet, "test_page");
    sheet.PressButton(ui::PropertySheet::Button::Cancel);
  };
  inventory.pressProperties();
  EXPECT_EQ(shownTexts().front(),
            "Please make sure the device is properly installed.\nResource conflicts can cause unexpected "
            "results.\nDo you want to proceed ?");
  EXPECT_FALSE(services_->beep->sounds.empty());
}

TEST_F(HardwareTestPageTest, AUnitThatDoesNotAnswerShowsTheDriversFailureText) {
  sim::runningMachine()->parallelPort(2).setFault(sim::CableFault::Unplugged);
  gui::InventoryDialog inventory;
  inventory.rebuildTree();
  ASSERT_TRUE(inventory.selectItem("Pelmora1"));
  onSheet = [this](ui::PropertySheet& sheet) {
    gui::TestPage* page = testPage(sheet);
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(sheet.SetActivePage(1));
    services_->messageBox->answers.push_back(ui::IDYES);
    page->resourceButton()->click();
    EXPECT_FALSE(page->errorArea()->isHidden());
    EXPECT_TRUE(page->resultsColumn()->isHidden());
    EXPECT_EQ(page->errorArea()->text(), "Communication protocol test failed.\n\nPlease try different protocol.");
    screenshot(sheet, "test_page_failed");
    sheet.PressButton(ui::PropertySheet::Button::Cancel);
  };
  inventory.pressProperties();
}

// The unit says which model it is: configured as the wrong one, it is
// shown and stored as what it is; configured as a model of its own card,
// it keeps it.
TEST_F(HardwareTestPageTest, ATremoluxUnitIsStoredAsTheModelItsMainCardShows) {
  struct Case {
    std::int32_t configured;
    const char* shown;
    std::int32_t stored;
  };
  constexpr Case kCases[] = {
      {11, "Tremolux/516 Detected\n\n", 12},  // the /516 on LPT2 configured as a /512
      {16, "Tremolux/516 Detected\n\n", 12},
      {30, "Tremolux/516 Detected\n\n", 30},  // a /516A: its card cannot tell it from a /516
      {12, "Tremolux/516 Detected\n\n", 12},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.configured);
    gui::InventoryDialog inventory;
    inventory.rebuildTree();
    ASSERT_TRUE(inventory.store().findDeviceByName("Tremolux1"));
    vorq::config_store::DeviceRecord record = inventory.store().currentDevice();
    record.deviceType = c.configured;
    ASSERT_TRUE(inventory.store().updateCurrentDevice(record).ok());
    inventory.rebuildTree();
    ASSERT_TRUE(inventory.selectItem("Tremolux1"));
    onSheet = [&](ui::PropertySheet& sheet) {
      gui::TestPage* page = testPage(sheet);
      ASSERT_NE(page, nullptr);
      ASSERT_TRUE(sheet.SetActivePage(1));
      services_->messageBox->answers.push_back(ui::IDYES);
      page->resourceButton()->click();
      const QString names = page->namesColumn()->text();
      EXPECT_TRUE(names.startsWith(QString::fromUtf8(c.shown) + "Resource Tests \n")) << names.toStdString();
      EXPECT_TRUE(page->resultsColumn()->text().startsWith("\n\n\n--> Passed\n"))
          << page->resultsColumn()->text().toStdString();
      if (c.configured == 11) {
        // The unit measures its FIFO's input speed as the other families do.
        EXPECT_TRUE(names.contains("Performance Tests\n   Adc Fifo Input Speed\n")) << names.toStdString();
        screenshot(sheet, "test_page_tremolux");
      }
      sheet.PressButton(ui::PropertySheet::Button::Cancel);
    };
    inventory.pressProperties();
    const auto stored = vorq::config_store::findConfiguredDevice("Tremolux1");
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->record.deviceType, c.stored);
  }
}

TEST_F(HardwareTestPageTest, NoAnswersNoRun) {
  gui::InventoryDialog inventory;
  inventory.rebuildTree();
  ASSERT_TRUE(inventory.selectItem("Kelthorn1"));
  onSheet = [this](ui::PropertySheet& sheet) {
    gui::TestPage* page = testPage(sheet);
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(sheet.SetActivePage(1));
    services_->messageBox->answers.push_back(ui::IDNO);
    page->resourceButton()->click();
    EXPECT_EQ(page->namesColumn()->text(), "No tests have been run.\nTo run click Test.\n");
    sheet.PressButton(ui::PropertySheet::Button::Cancel);
  };
  inventory.pressProperties();
  EXPECT_TRUE(services_->beep->sounds.empty());
}

}  // namespace
}  // namespace applet::testing
