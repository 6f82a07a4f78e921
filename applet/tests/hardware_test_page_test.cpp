// The hardware test page on the default machine: the board's resource test
// through the hardware API library loaded by name, and the driver's own
// failure text for a unit whose cable is unplugged.
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <QRegularExpression>

#include <algorithm>
#include <atomic>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

#include "applet_fixture.h"
#include "inventory_dialog.h"
#include "kernel/clock.h"
#include "kernel/os_family.h"
#include "parallel_unit_page.h"
#include "private_machine.h"
#include "sim/machine.h"
#include "sim/parallel_port.h"
#include "sim/tremolux.h"
#include "test_page.h"
#include "testing/qt_offscreen.h"
#include "vorq/config_store/device_list.h"

namespace applet::testing {
namespace {

using HardwareTestPageTest = AppletTest;

gui::TestPage* testPage(ui::PropertySheet& sheet) {
  return sheet.GetPageCount() < 2 ? nullptr : dynamic_cast<gui::TestPage*>(sheet.GetPage(1));
}

// Starts a test with the button and serves the window until its result is
// shown (a Tremolux unit's test takes seconds).
void runTest(gui::TestPage& page, QPushButton* button) {
  button->click();
  ASSERT_TRUE(test_support::WaitUntilServed([&] { return !page.testRunning(); }, 60000));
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
    // Looking at the page changes nothing.
    EXPECT_FALSE(sheet.GetButton(ui::PropertySheet::Button::Apply)->isEnabled());
    services_->messageBox->answers.push_back(ui::IDYES);
    runTest(*page, page->resourceButton());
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
    runTest(*page, page->resourceButton());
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
      runTest(*page, page->resourceButton());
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

// Every device of the default machine passes its resource test and lists
// the speeds its driver measures, each a rate above 0: on NT, and on 9x for
// the devices a 9x system serves.
enum class On9x {
  AsItIs,
  NotServed,    // a network unit: the 9x drivers have no network link
  OnFirstPort,  // the Tremolux VxD drives LPT1 only: the user moves the unit's cable there
};

struct EveryDeviceCase {
  const char* device;
  const char* kind;  // the picture's name
  std::vector<const char*> speeds;
  On9x on9x = On9x::AsItIs;
};

const std::vector<EveryDeviceCase>& everyDefaultDevice() {
  static const std::vector<EveryDeviceCase> kCases = {
      {"PciBoard", "pci_board", {"Adc Fifo Input Speed", "Dac Fifo Output Speed", "Digital I/O Input Speed",
                                  "Digital I/O Output Speed"}},
      {"Unit1", "pelmora2000", {"Adc Fifo Input Speed"}},
      {"Pelmora1", "pelmora", {"Adc Fifo Input Speed", "Digital I/O Input Speed", "Digital I/O Output Speed"}},
      {"Kelthorn1", "kelthorn", {"Adc Fifo Input Speed"}},
      {"IsaBoard", "isa_board", {"Adc Fifo Input Speed", "Dac Fifo Output Speed", "Digital I/O Input Speed",
                                 "Digital I/O Output Speed"}},
      {"VyxPCCard0", "pc_card", {"Adc Fifo Input Speed"}},
      {"NetworkUnit", "network_unit", {"Adc Fifo Input Speed"}, On9x::NotServed},
      // Last: its move takes LPT1 from the Pelmora/2000 unit.
      {"Tremolux1", "tremolux", {"Adc Fifo Input Speed"}, On9x::OnFirstPort},
  };
  return kCases;
}

gui::TestPage* findTestPage(ui::PropertySheet& sheet, int* index) {
  for (int i = 0; i < sheet.GetPageCount(); ++i) {
    if (auto* page = dynamic_cast<gui::TestPage*>(sheet.GetPage(i))) {
      *index = i;
      return page;
    }
  }
  return nullptr;
}

// The PCI board's input self-test gives its 2,000-scan transfer (10 ms of
// the board's time) 15 waits of 10 ms of the driver's time, and answers 0
// when the transfer has not ended by then: the driver's own bound, kept.
// While this lives the driver's host time runs at a tenth of real time and
// the simulated hardware's at real time, so a test descheduled for a while
// on a loaded machine still finds the transfer ended within that bound.
class SelfTestTimeMargin {
 public:
  static constexpr double kSlower = 10.0;
  SelfTestTimeMargin() {
    kernel::SetTimeScale(1.0 / kSlower);
    kernel::SetHardwareTimeFactor(kSlower);
  }
  ~SelfTestTimeMargin() {
    kernel::SetHardwareTimeFactor(1.0);
    kernel::SetTimeScale(1.0);
  }
  SelfTestTimeMargin(const SelfTestTimeMargin&) = delete;
  SelfTestTimeMargin& operator=(const SelfTestTimeMargin&) = delete;
};

class HardwareTestOnEveryDevice : public AppletTest, public ::testing::WithParamInterface<kernel::OsFamily> {
 protected:
  void SetUp() override {
    kernel::SetOsFamily(GetParam());
    AppletTest::SetUp();
  }
  void TearDown() override {
    AppletTest::TearDown();
    kernel::SetOsFamily(kernel::OsFamily::WindowsNT);
  }
  // Runs the device's resource test on its sheet's test page: it passes and
  // every speed it lists is a rate above 0.
  void checkResourceTest(const EveryDeviceCase& c) {
    const bool nt = GetParam() == kernel::OsFamily::WindowsNT;
    const bool toFirstPort = !nt && c.on9x == On9x::OnFirstPort;
    if (!nt && c.on9x == On9x::NotServed) return;
    SCOPED_TRACE(c.device);
    if (toFirstPort) {
      ASSERT_EQ(vorq::testing::MoveUnitToFirstPort(sim::kTremoluxKind), "");
    }
    std::optional<SelfTestTimeMargin> margin;
    if (std::string_view(c.kind) == "pci_board") margin.emplace();
    gui::InventoryDialog inventory;
    inventory.rebuildTree();
    ASSERT_TRUE(inventory.selectItem(c.device));
    onSheet = [&](ui::PropertySheet& sheet) {
      if (toFirstPort) {
        // Its page shows the one port its VxD drives, and leaving the page
        // stores it.
        auto* unitPage = familyPage<gui::ParallelUnitPage>(sheet);
        ASSERT_NE(unitPage, nullptr);
        EXPECT_EQ(unitPage->portCombo()->currentText(), "LPT1");
        EXPECT_FALSE(unitPage->portCombo()->isEnabled());
      }
      int index = -1;
      gui::TestPage* page = findTestPage(sheet, &index);
      ASSERT_NE(page, nullptr);
      ASSERT_TRUE(sheet.SetActivePage(index));
      services_->messageBox->answers.push_back(ui::IDYES);
      runTest(*page, page->resourceButton());
      ASSERT_TRUE(page->errorArea()->isHidden()) << page->errorArea()->text().toStdString();
      const QStringList names = page->namesColumn()->text().split('\n');
      const QStringList results = page->resultsColumn()->text().split('\n');
      ASSERT_EQ(names.size(), results.size()) << page->namesColumn()->text().toStdString() << "|"
                                              << page->resultsColumn()->text().toStdString();
      const auto resultOf = [&](const QString& name) {
        const qsizetype row = names.indexOf("   " + name);
        return row < 0 ? QStringLiteral("(not listed)") : results.at(row);
      };
      const QString base = resultOf("Base Address Test");
      EXPECT_TRUE(base == "--> Passed" || base.startsWith("--> Bus: "))
          << page->namesColumn()->text().toStdString() << "|" << page->resultsColumn()->text().toStdString();
      EXPECT_TRUE(names.contains("Performance Tests")) << page->namesColumn()->text().toStdString();
      QStringList listed;
      for (const QString& name : names) {
        if (name.endsWith(" Speed")) listed << name.trimmed();
      }
      QStringList expected;
      for (const char* speed : c.speeds) expected << speed;
      EXPECT_EQ(listed.join(", ").toStdString(), expected.join(", ").toStdString());
      static const QRegularExpression kRate(QStringLiteral("^--> +([1-9][0-9]*) (samples|bytes)/sec$"));
      for (const QString& speed : expected) {
        EXPECT_TRUE(kRate.match(resultOf(speed)).hasMatch()) << speed.toStdString() << ": "
                                                              << resultOf(speed).toStdString();
      }
      screenshot(sheet, std::string("test_page_") + c.kind + (nt ? "" : "_9x"));
      sheet.PressButton(ui::PropertySheet::Button::Cancel);
    };
    inventory.pressProperties();
    if (toFirstPort) {
      const auto stored = vorq::config_store::findConfiguredDevice(c.device);
      ASSERT_TRUE(stored.has_value());
      EXPECT_EQ(stored->record.portIndex, 0);
    }
  }
};

TEST_P(HardwareTestOnEveryDevice, TheResourceTestPassesAndTheSpeedsAreShown) {
  for (const EveryDeviceCase& c : everyDefaultDevice()) checkResourceTest(c);
}

std::atomic<std::uint64_t> g_spun{0};  // keeps the busy threads' work

// The same on a host loaded on purpose: a busy thread for every core and as
// many again beside the test. The board's input self-test still sees its
// transfer end within its 15 waits.
TEST_P(HardwareTestOnEveryDevice, ThePciBoardsSpeedsAreShownOnAHostLoadedOnPurpose) {
  std::atomic<bool> stop{false};
  std::vector<std::thread> spinners;
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  for (unsigned k = 0; k < 2 * cores; ++k) {
    spinners.emplace_back([&stop] {
      std::uint64_t x = 1;
      while (!stop.load(std::memory_order_relaxed)) x = x * 6364136223846793005u + 1442695040888963407u;
      g_spun.fetch_add(x, std::memory_order_relaxed);
    });
  }
  checkResourceTest(everyDefaultDevice().front());
  stop = true;
  for (std::thread& spinner : spinners) spinner.join();
}

INSTANTIATE_TEST_SUITE_P(BothFamilies, HardwareTestOnEveryDevice,
                         ::testing::Values(kernel::OsFamily::WindowsNT, kernel::OsFamily::Windows9x),
                         [](const auto& info) {
                           return info.param == kernel::OsFamily::Windows9x ? std::string("Windows9x")
                                                                            : std::string("WindowsNT");
                         });

// The unit takes its time (its port holds every access until the test lets
// it go): the sheet keeps answering, shows that a test runs, starts no second
// one and does not close; the result arrives when the unit answers.
TEST_F(HardwareTestPageTest, ASlowTestLeavesTheSheetAnsweringAndStartsNoSecondOne) {
  sim::ParallelPort& port = sim::runningMachine()->parallelPort(1);  // Tremolux1 on LPT2
  gui::InventoryDialog inventory;
  inventory.rebuildTree();
  ASSERT_TRUE(inventory.selectItem("Tremolux1"));
  onSheet = [&](ui::PropertySheet& sheet) {
    gui::TestPage* page = testPage(sheet);
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(sheet.SetActivePage(1));
    port.hold();
    services_->messageBox->answers.push_back(ui::IDYES);
    page->resourceButton()->click();
    // The test is in the unit's hands, and the window serves its events.
    ASSERT_TRUE(test_support::WaitUntilServed([&] { return port.heldAccesses() > 0; }));
    bool served = false;
    QTimer::singleShot(0, &sheet, [&] { served = true; });
    ASSERT_TRUE(test_support::WaitUntilServed([&] { return served; }));
    EXPECT_TRUE(page->testRunning());
    EXPECT_TRUE(page->runningIndicator()->isVisible());
    EXPECT_EQ(page->namesColumn()->text(), "Test running, please wait.\n");
    EXPECT_EQ(sheet.cursor().shape(), Qt::BusyCursor);
    EXPECT_FALSE(page->resourceButton()->isEnabled());
    for (const auto button : {ui::PropertySheet::Button::Ok, ui::PropertySheet::Button::Cancel,
                              ui::PropertySheet::Button::Apply})
      EXPECT_FALSE(sheet.GetButton(button)->isEnabled());
    screenshot(sheet, "test_page_running");
    // A second Enter, a click, Cancel, Escape or another tab change nothing.
    const std::size_t asked = shownTexts().size();
    services_->messageBox->answers.push_back(ui::IDYES);
    for (const int key : {Qt::Key_Return, Qt::Key_Escape}) {
      QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
      QApplication::sendEvent(&sheet, &press);
    }
    page->resourceButton()->click();
    sheet.PressButton(ui::PropertySheet::Button::Cancel);
    EXPECT_FALSE(sheet.SetActivePage(0));
    EXPECT_EQ(shownTexts().size(), asked);
    EXPECT_TRUE(sheet.isVisible());
    services_->messageBox->answers.clear();

    port.release();
    ASSERT_TRUE(test_support::WaitUntilServed([&] { return !page->testRunning(); }, 60000));
    EXPECT_TRUE(page->namesColumn()->text().startsWith("Tremolux/516 Detected\n\nResource Tests \n"))
        << page->namesColumn()->text().toStdString();
    EXPECT_TRUE(page->resultsColumn()->text().startsWith("\n\n\n--> Passed\n"))
        << page->resultsColumn()->text().toStdString();
    EXPECT_FALSE(page->runningIndicator()->isVisible());
    EXPECT_NE(sheet.cursor().shape(), Qt::BusyCursor);
    EXPECT_TRUE(page->resourceButton()->isEnabled());
    EXPECT_TRUE(sheet.GetButton(ui::PropertySheet::Button::Cancel)->isEnabled());
    EXPECT_EQ(shownTexts().size(), asked);
    sheet.PressButton(ui::PropertySheet::Button::Cancel);
    EXPECT_FALSE(sheet.isVisible());
  };
  inventory.pressProperties();
  port.release();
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
