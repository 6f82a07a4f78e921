// The data store page and the counter channel page on the real model: the
// data file shown as folder and name, "Browse" storing the file at once, and
// the counter's operations reaching the simulated board's counter.
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

#include <filesystem>

#include "quendo/counters_timers.h"
#include "quendo/data_store.h"
#include "sheet_fixture.h"
#include "sheets/counter_page.h"
#include "sheets/data_store_page.h"
#include "simulated_board.h"
#include "testing/temp_folder.h"
#include "testing/text_fits.h"

namespace sheets_test {
namespace {

// Searches the sheet's first page only and compares the whole text, so a mnemonic ampersand in a
// caption would count as part of it. The result is null when nothing matches, and the tests use it
// unchecked: the text passed has to be the page's own, letter for letter.
QPushButton* ButtonOn(ui::PropertySheet& sheet, const char* text) {
  for (QPushButton* button : sheet.GetPage(0)->findChildren<QPushButton*>()) {
    if (button->text() == QString::fromUtf8(text)) return button;
  }
  return nullptr;
}

// Works as ButtonOn does, for check boxes: first page, exact text, null when there is none.
QCheckBox* BoxOn(ui::PropertySheet& sheet, const char* text) {
  for (QCheckBox* box : sheet.GetPage(0)->findChildren<QCheckBox*>()) {
    if (box->text() == QString::fromUtf8(text)) return box;
  }
  return nullptr;
}

// The whole texts of the page's sunken labels, in the page's order (path,
// file name): a text too long for its label is whole in its tool tip.
std::vector<std::string> SunkenTexts(ui::PropertySheet& sheet) {
  std::vector<std::string> texts;
  for (QLabel* label : sheet.GetPage(0)->findChildren<QLabel*>()) {
    // The sunken frame is what tells the value fields from ordinary captions, as a QLabel has a
    // plain shadow unless it is given another.
    if (label->frameShadow() != QFrame::Sunken) continue;
    texts.push_back((label->toolTip().isEmpty() ? label->text() : label->toolTip()).toStdString());
  }
  return texts;
}

// Each test prepares the model object, hands it to a page with SetObject and then opens that page
// through RunPage. What the page shows is checked inside the script, and what reached the model is
// checked again once RunPage has returned.
class StoreCounterPageTest : public SheetTest {
 protected:
  // Runs a sheet of the one page with `script` acting as the user.
  void RunPage(ui::PropertyPage& page, const char* caption, std::function<void(ui::PropertySheet&)> script) {
    // WithSheet installs the script before the lambda opens the sheet, so it is in place when
    // DoModal runs. The sheet is a local of the lambda and can be used only within the script,
    // while the page belongs to the caller and has to outlive the call.
    WithSheet(std::move(script), [&] {
      ui::PropertySheet sheet(caption);
      sheet.AddPage(page);
      sheet.DoModal();
    });
  }
  CComPtr<IDataStore> Store() {
    CComPtr<IDataStore> store;
    // EXPECT rather than ASSERT, because a fatal assertion can stand only in a function that
    // returns void.
    EXPECT_EQ(acq_->get_DataStore(&store), S_OK);
    return store;
  }
  // Asks the model and not the page, so a match proves that the name was really stored.
  static std::string FileNameOf(IDataStore* store) {
    CComBSTR name;
    EXPECT_EQ(store->get_DataFileName(&name), S_OK);
    return name.ToUtf8();
  }

  test_support::TempFolder folder_;
};

// The separator stays with the folder, so folder and file name joined give the path back. Slash,
// backslash and a bare drive colon all end a folder: "c:run1.bin" gives "c:" and "run1.bin".
// Without a separator the folder is empty, and an empty path gives two empty parts.
TEST(DataFilePath, FolderAndFileNameApart) {
  const struct {
    const char* path;
    const char* folder;
    const char* fileName;
  } cases[] = {
      {"c:\\QuendoData.bin", "c:\\", "QuendoData.bin"},
      {"/var/data/rig b/run1.bin", "/var/data/rig b/", "run1.bin"},
      {"run1.bin", "", "run1.bin"},
      {"c:run1.bin", "c:", "run1.bin"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    const sheets::DataFilePath parts = sheets::SplitDataFilePath(c.path);
    // The path is streamed into the message to show which row of the table failed.
    EXPECT_EQ(parts.folder, c.folder) << c.path;
    EXPECT_EQ(parts.fileName, c.fileName) << c.path;
  }
}

TEST_F(StoreCounterPageTest, DataStoreShowsFolderAndFileApartAndAppliesTheChoices) {
  const CComPtr<IDataStore> store = Store();
  const std::string path = (folder_ / "run1.bin").string();
  // The model gets its values before SetObject and the opening of the sheet, so the page has them
  // to show from the start.
  ASSERT_EQ(store->put_DataFileName(CComBSTR::FromUtf8(path)), S_OK);
  ASSERT_EQ(store->put_WriteDataToFile(VARIANT_TRUE), S_OK);
  ASSERT_EQ(store->put_BufferMode(dbmDataStore), S_OK);
  sheets::DataStorePage page;
  page.SetObject(store);
  RunPage(page, "Data Store Properties", [&](ui::PropertySheet& sheet) {
    EXPECT_EQ(Tabs(sheet), (std::vector<std::string>{"DataStore"}));
    // The temporary folder's path has no closing slash of its own, whereas the page's folder part
    // keeps the separator; hence the added "/".
    EXPECT_EQ(SunkenTexts(sheet), (std::vector<std::string>{folder_.path().string() + "/", "run1.bin"}));
    EXPECT_TRUE(ButtonOn(sheet, "Browse")->isEnabled());
    auto* modes = ControlOn<QComboBox>(sheet, 0);
    // A failed ASSERT in here leaves only the script; the checks after RunPage still run.
    ASSERT_EQ(modes->count(), 3);
    EXPECT_EQ(modes->currentText().toStdString(), "DataStore");
    modes->setCurrentIndex(1);
    // Qt emits activated only when a user picks an entry, not for setCurrentIndex, so the test
    // emits it by hand to complete the pick.
    emit modes->activated(1);
    BoxOn(sheet, "Ignore Buffer Over-runs")->click();
    test_support::SaveScreenshot(sheet, QStringLiteral(QUENDO_ARTIFACTS_DIR "/data_store_sheet.png"));
    test_support::ExpectTextFits(sheet, QStringLiteral("data_store_sheet.png"));
    sheet.PressButton(Button::Ok);
  });
  // Starts with a value other than the expected one, so a getter that succeeds without writing its
  // result fails the test. The flag below starts as false for the same reason.
  DataBufferMode mode = dbmDataStore;
  ASSERT_EQ(store->get_BufferMode(&mode), S_OK);
  EXPECT_EQ(mode, dbmDevice);
  VARIANT_BOOL flag = VARIANT_FALSE;
  ASSERT_EQ(store->get_IgnoreBufferOverruns(&flag), S_OK);
  EXPECT_EQ(flag, VARIANT_TRUE);
  EXPECT_EQ(FileNameOf(store), path);
  EXPECT_TRUE(services_.messageBox->shown.empty());
}

// A folder longer than its label shows both its ends and is whole on hover,
// whatever the length of the machine's temporary folder.
TEST_F(StoreCounterPageTest, ALongDataFolderIsShortenedInTheMiddleAndWholeInItsToolTip) {
  const CComPtr<IDataStore> store = Store();
  const std::string folder = folder_.path().string() + "/" + std::string(120, 'd') + "/runs of the second rig/";
  // The folder has to exist before the name is set, since the model refuses a file it cannot
  // create.
  std::filesystem::create_directories(folder);
  ASSERT_EQ(store->put_DataFileName(CComBSTR::FromUtf8(folder + "run1.bin")), S_OK);
  sheets::DataStorePage page;
  page.SetObject(store);
  RunPage(page, "Data Store Properties", [&](ui::PropertySheet& sheet) {
    EXPECT_EQ(SunkenTexts(sheet), (std::vector<std::string>{folder, "run1.bin"}));
    QLabel* path = nullptr;
    for (QLabel* label : sheet.GetPage(0)->findChildren<QLabel*>()) {
      // Keeps the first sunken label, which is the path; the file name's label comes after it.
      if (label->frameShadow() == QFrame::Sunken && !path) path = label;
    }
    ASSERT_NE(path, nullptr);
    const QString shown = path->text();
    // U+2026 is the ellipsis that stands for the part left out.
    EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
    // Only the first four characters and the closing "rig/" are compared, so the test does not
    // depend on how much of the middle was dropped.
    EXPECT_TRUE(shown.startsWith(QString::fromStdString(folder.substr(0, 4)))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral("rig/"))) << shown.toStdString();
    test_support::SaveScreenshot(sheet, QStringLiteral(QUENDO_ARTIFACTS_DIR "/data_store_long_path.png"));
    test_support::ExpectTextFits(sheet, QStringLiteral("data_store_long_path.png"));
    // Both fields keep the page's right margin (they end where the Notes box
    // does), and their text stops short of their right border.
    const auto* notes = sheet.GetPage(0)->findChild<QGroupBox*>();
    ASSERT_NE(notes, nullptr);
    for (QLabel* label : sheet.GetPage(0)->findChildren<QLabel*>()) {
      if (label->frameShadow() != QFrame::Sunken) continue;
      SCOPED_TRACE(label->toolTip().isEmpty() ? label->text().toStdString() : label->toolTip().toStdString());
      // Both rectangles are in the coordinates of their parent widget, so the comparison holds as
      // long as the labels and the box share one.
      EXPECT_LE(label->geometry().right(), notes->geometry().right());
      // contentsRect leaves out the frame, so the text is measured against the room inside the
      // border.
      EXPECT_LT(label->fontMetrics().horizontalAdvance(label->text()), label->contentsRect().width());
    }
    sheet.PressButton(Button::Cancel);
  });
}

// "Browse" is offered once data goes to disk, stores the chosen file at once,
// and Cancel keeps it; the rest of the page waits for an apply that never comes.
TEST_F(StoreCounterPageTest, BrowseWritesTheFileAtOnceAndCancelKeepsIt) {
  const CComPtr<IDataStore> store = Store();
  ASSERT_EQ(store->put_WriteDataToFile(VARIANT_FALSE), S_OK);
  const std::string chosen = (folder_ / "rig b.bin").string();
  // The answer has to be set before the click on "Browse", which asks for the file during the
  // click.
  services_.fileDialog->answer = chosen;
  sheets::DataStorePage page;
  page.SetObject(store);
  RunPage(page, "Data Store Properties", [&](ui::PropertySheet& sheet) {
    QPushButton* browse = ButtonOn(sheet, "Browse");
    EXPECT_FALSE(browse->isEnabled());
    BoxOn(sheet, "Write Data to Disk")->click();
    ASSERT_TRUE(browse->isEnabled());
    browse->click();
    // Read while the sheet is still open and before any of its buttons is pressed, so only
    // "Browse" can have stored the name.
    EXPECT_EQ(FileNameOf(store), chosen);
    EXPECT_EQ(SunkenTexts(sheet), (std::vector<std::string>{folder_.path().string() + "/", "rig b.bin"}));
    sheet.PressButton(Button::Cancel);
  });
  ASSERT_EQ(services_.fileDialog->asked.size(), 1u);
  const ui::FileDialogRequest& request = services_.fileDialog->asked[0];
  EXPECT_EQ(request.kind, ui::FileDialogRequest::Kind::Save);
  EXPECT_EQ(request.title, "Save " + NameOf(acq_.As<IVyxBase>().Get()) + " Data As");
  EXPECT_EQ(request.filter, "Quendo Data Files (*.bin) | *.bin||");
  EXPECT_EQ(request.defaultExtension, "bin");
  EXPECT_EQ(FileNameOf(store), chosen);
  // Starts as true, so the false below comes from the model: the ticked box enabled "Browse" on
  // the page, but Cancel dropped it.
  VARIANT_BOOL write = VARIANT_TRUE;
  ASSERT_EQ(store->get_WriteDataToFile(&write), S_OK);
  EXPECT_EQ(write, VARIANT_FALSE);
}

// A file the model cannot create is reported; the model and the page keep the old one.
TEST_F(StoreCounterPageTest, AFileTheModelRefusesKeepsTheOldName) {
  const CComPtr<IDataStore> store = Store();
  const std::string path = (folder_ / "run1.bin").string();
  ASSERT_EQ(store->put_DataFileName(CComBSTR::FromUtf8(path)), S_OK);
  ASSERT_EQ(store->put_WriteDataToFile(VARIANT_TRUE), S_OK);
  // "missing folder" is never created, so the model cannot create run2.bin in it.
  services_.fileDialog->answer = (folder_ / "missing folder" / "run2.bin").string();
  sheets::DataStorePage page;
  page.SetObject(store);
  RunPage(page, "Data Store Properties", [&](ui::PropertySheet& sheet) {
    ButtonOn(sheet, "Browse")->click();
    EXPECT_EQ(SunkenTexts(sheet), (std::vector<std::string>{folder_.path().string() + "/", "run1.bin"}));
    sheet.PressButton(Button::Cancel);
  });
  ASSERT_EQ(services_.messageBox->shown.size(), 1u);
  EXPECT_EQ(services_.messageBox->shown[0].caption, "Quendo error");
  EXPECT_EQ(FileNameOf(store), path);
}

class CounterPageTest : public StoreCounterPageTest {
 protected:
  // Goes from the board's counters to a new direct 16-bit counter at the given position and
  // returns its channel. The channel is there as soon as the counter is added; nothing adds it
  // separately.
  CComPtr<ICounterChannel> AddCounter(DeviceCounterPosition position) {
    CComPtr<ICounters> counters;
    EXPECT_EQ(board_->get_Counters(&counters), S_OK);
    CComPtr<ICounter> counter;
    EXPECT_EQ(counters->Add(dctDirect16bit, position, &counter), S_OK);
    CComPtr<ICounterChannels> channels;
    EXPECT_EQ(counter->get_Channels(&channels), S_OK);
    CComPtr<ICounterChannel> channel;
    EXPECT_EQ(channels->get_Item(1, &channel), S_OK);
    return channel;
  }
};

TEST_F(CounterPageTest, OperationsReachTheBoardsCounterAndTheModeWaitsForOk) {
  const CComPtr<ICounterChannel> channel = AddCounter(dcpCounter1);
  // Start is refused in other modes, as ARefusedStartIsReported shows, so the channel is put in
  // Totalize before the sheet opens.
  ASSERT_EQ(channel->put_Mode(cmTotalize), S_OK);
  sheets::CounterPage page;
  page.SetObject(CComPtr<IUnknown>(channel.Get()));
  RunPage(page, "Counter Properties", [&](ui::PropertySheet& sheet) {
    EXPECT_EQ(Tabs(sheet), (std::vector<std::string>{"Options"}));
    auto* modes = ControlOn<QComboBox>(sheet, 0);
    ASSERT_EQ(modes->count(), 3);
    EXPECT_EQ(modes->itemText(0).toStdString(), "Pulse Count");
    EXPECT_EQ(modes->itemText(2).toStdString(), "Totalize");
    EXPECT_EQ(modes->currentText().toStdString(), "Totalize");
    EXPECT_FALSE(sheet.GetButton(Button::Apply)->isEnabled());
    // Reset acts on the counter at once, yet it also enables Apply, which was disabled until then.
    ButtonOn(sheet, "Reset")->click();
    EXPECT_TRUE(sheet.GetButton(Button::Apply)->isEnabled());
    ButtonOn(sheet, "Start")->click();
    // The 1 is the counter at dcpCounter1, where the channel was added. The pulses come after
    // Start and before Read: reset, started and pulsed seven times, the counter reads "7".
    SimulatedBoard().pulseCounter(1, 7);
    ButtonOn(sheet, "Read")->click();
    EXPECT_EQ(ControlOn<QLineEdit>(sheet, 0)->text().toStdString(), "7");
    EXPECT_TRUE(services_.messageBox->shown.empty());
    test_support::SaveScreenshot(sheet, QStringLiteral(QUENDO_ARTIFACTS_DIR "/counter_sheet.png"));
    test_support::ExpectTextFits(sheet, QStringLiteral("counter_sheet.png"));
    ButtonOn(sheet, "Stop")->click();
    // Entry 0 is "Pulse Count". It is picked after the last operation and reaches the channel with
    // OK, which the check after RunPage confirms.
    modes->setCurrentIndex(0);
    emit modes->activated(0);
    sheet.PressButton(Button::Ok);
  });
  CounterMode mode = cmTotalize;
  ASSERT_EQ(channel->get_Mode(&mode), S_OK);
  EXPECT_EQ(mode, cmPulseCount);
}

// A refused operation is reported and the shown value stays.
TEST_F(CounterPageTest, ARefusedStartIsReported) {
  const CComPtr<ICounterChannel> channel = AddCounter(dcpCounter0);
  // Pulse count is the mode that makes the model refuse Start; the button is enabled all the same,
  // so the refusal comes from the model.
  ASSERT_EQ(channel->put_Mode(cmPulseCount), S_OK);
  sheets::CounterPage page;
  page.SetObject(CComPtr<IUnknown>(channel.Get()));
  RunPage(page, "Counter Properties", [&](ui::PropertySheet& sheet) {
    EXPECT_TRUE(ButtonOn(sheet, "Start")->isEnabled());
    ButtonOn(sheet, "Start")->click();
    // Apply is enabled even though the start was refused.
    EXPECT_TRUE(sheet.GetButton(Button::Apply)->isEnabled());
    sheet.PressButton(Button::Cancel);
  });
  ASSERT_EQ(services_.messageBox->shown.size(), 1u);
  EXPECT_EQ(services_.messageBox->shown[0].text,
            "Invalid counter mode -- only Totalize mode amy be used with asynchronous counter methods.");
}

}  // namespace
}  // namespace sheets_test
