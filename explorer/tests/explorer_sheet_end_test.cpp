// How a property sheet's end reaches the program, on the opened sample
// project: a control that writes its object the moment it is used counts
// as a change when Cancel closes the sheet (File > Exit asks, and No leaves
// the files as they were), and a name applied and then cancelled is the
// one the tree shows, on every kind of item that carries a name.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "app/brisel_app.h"
#include "explorer_machine.h"
#include "frame/main_frame.h"
#include "com/ccomvariant.h"
#include "com/model_client.h"
#include "model_calls.h"
#include "quendo/analog_io.h"
#include "quendo/config.h"
#include "quendo/counters_timers.h"
#include "quendo/data_store.h"
#include "quendo/devices.h"
#include "quendo/digital_io.h"
#include "quendo/modules_tqm.h"
#include "sample_project.h"
#include "testing/text_fits.h"
#include "tremolux_banks.h"
#include "tree/left_view.h"
#include "tree/tree_commands.h"
#include "ui/property_sheet.h"
#include "views/scan_list_row.h"
#include "views/scan_list_view.h"
#include "wiring/explorer_views.h"

namespace explorer_test {
namespace {

namespace fs = std::filesystem;
namespace cmd = explorer::tree::cmd;
using Button = ui::PropertySheet::Button;
using explorer::Get;
using explorer::ItemOf;

// The sample's PCI board, the first device of its acquisition.
CComPtr<IDevice> Board(const CComPtr<IAcq>& acq) { return ItemOf(Get<CComPtr<IDevices>>(acq, &IAcq::get_Devices), 1); }

// The first channel of the board's first direct input: scan-list row 0.
CComPtr<IVyxBase> FirstInputChannel(const CComPtr<IAcq>& acq) {
  // ItemOf counts from 1, so the board and its input are found by their place in the sample. The
  // channel is handed out as IVyxBase, the interface the tests read names through; callers needing
  // another one query for it.
  const auto input = ItemOf(Get<CComPtr<IAnalogInputs>>(Board(acq), &IDevice::get_AnalogInputs), 1);
  return ItemOf(Get<CComPtr<IInputChannels>>(input, &IAnalogInput::get_Channels), 1).As<IVyxBase>();
}

// The first channel of a Pxm2 output card added to the board.
CComPtr<IOutputChannel> AddPxm2Channel(const CComPtr<IAcq>& acq) {
  // Each call adds another card, so the model is changed by asking. Call it only from the
  // `prepare` step of Open, whose save then takes the card in as part of the unchanged project.
  const auto output = Get<CComPtr<IAnalogOutput>>(Get<CComPtr<IAnalogOutputs>>(Board(acq), &IDevice::get_AnalogOutputs),
                                                  &IAnalogOutputs::Add, aotPxm2, dbcVyxChannel4, CComVariant(1L));
  return ItemOf(Get<CComPtr<IOutputChannels>>(output, &IAnalogOutput::get_Channels), 1);
}

// The program on a fresh copy of the sample, in a folder of its own.
struct Program {
  // The folder is compared as a whole, file by file, while `project` is the one file in it that
  // the program is started on.
  fs::path folder;
  fs::path project;
  std::unique_ptr<explorer::CBriselApp> app;
  // Both views are borrowed from the main frame and found by Open. They are null before that, and
  // must not be used once `app` has been reset.
  explorer::tree::CLeftView* tree = nullptr;
  explorer::CBriselView* scanList = nullptr;

  // Goes through the current document on each call instead of keeping a pointer, so it needs an
  // InitInstance that has succeeded.
  CComPtr<IAcq> Acq() const { return app->m_pCurrentDoc->m_pAcq; }
};

// Open comes first and leaves a saved, unmodified project with no messages recorded; RunSheet can
// then be called any number of times. A fatal assertion in these helpers only returns from the
// helper, which is why the tests wrap the calls in ASSERT_NO_FATAL_FAILURE.
class SheetEndTest : public ExplorerProgramMachine {
 protected:
  // Opens the sample; what `prepare` adds to its acquisition is saved with
  // it, so the project starts unchanged.
  void Open(Program& p, const fs::path& folder, const std::function<void(const CComPtr<IAcq>&)>& prepare) {
    p.folder = folder;
    p.project = MakeSample(folder);
    p.app = std::make_unique<explorer::CBriselApp>(explorer::ExplorerViews());
    ASSERT_TRUE(p.app->InitInstance({p.project.string(), ""}));
    p.tree = p.app->MainFrame()->findChild<explorer::tree::CLeftView*>();
    p.scanList = p.app->MainFrame()->findChild<explorer::CBriselView*>();
    ASSERT_TRUE(p.tree && p.scanList);
    ASSERT_NO_THROW(prepare(p.Acq()));
    // `prepare` works on the model directly, after the tree is already up. The refresh gives the
    // added objects their items, which RunSheet looks up later.
    ASSERT_TRUE(p.tree->OnCommand(cmd::kRefresh));
    // Saving takes in what `prepare` added. Without it the project would already count as changed,
    // and the later IsModified checks would pass whatever the sheet did.
    p.app->OnFileSave();
    ASSERT_FALSE(p.app->m_pCurrentDoc->IsModified());
    // The tests count messages exactly, none or one, so anything shown while opening and saving
    // must not be left in the list.
    services_.messageBox->shown.clear();
  }

  // Runs the tree's `command` on the item of `object`, the sheet worked by `work`.
  void RunSheet(Program& p, IUnknown* object, UINT command, std::function<void(ui::PropertySheet&)> work) {
    // The item is found by the object it holds, not by its text, so the lookup keeps working after
    // a test has renamed the object.
    QTreeWidgetItem* item = ItemHolding(*p.tree, object);
    ASSERT_NE(item, nullptr);
    p.tree->setCurrentItem(item);
    // Set only from inside the dialog script. A command that answers true but opens nothing would
    // otherwise skip `work` and all its checks without a failure.
    bool shown = false;
    services_.dialogRunner->script = [&](QDialog& dialog) {
      shown = true;
      // The cast is to a reference, so a dialog of another kind throws std::bad_cast here instead
      // of handing `work` a null sheet.
      work(dynamic_cast<ui::PropertySheet&>(dialog));
    };
    ASSERT_TRUE(p.tree->OnCommand(command));
    services_.dialogRunner->script = nullptr;
    ASSERT_TRUE(shown) << "no sheet";
  }
};

// Searches the active page only, so a control on another tab needs ShowTab first. The whole text
// must match, including any & that marks a shortcut letter. When nothing matches, the failure is
// recorded without ending the test and null is returned.
template <class Control>
Control* Labelled(ui::PropertySheet& sheet, const char* text) {
  for (Control* control : sheet.GetActivePage()->findChildren<Control*>()) {
    if (control->text() == QString::fromUtf8(text)) return control;
  }
  ADD_FAILURE() << "no control \"" << text << "\" on " << sheet.GetActivePage()->Caption();
  return nullptr;
}

// For controls with no caption of their own, such as combo boxes and edits: the match is on the Qt
// object name, again on the active page only.
template <class Control>
Control* Named(ui::PropertySheet& sheet, const char* name) {
  auto* control = sheet.GetActivePage()->findChild<Control*>(QString::fromUtf8(name));
  if (control == nullptr) ADD_FAILURE() << "no control named \"" << name << "\"";
  return control;
}

// Answers what SetActivePage answers, so false can also mean that the tab exists but the sheet
// would not switch to it; only a missing tab records a failure here.
bool ShowTab(ui::PropertySheet& sheet, const char* caption) {
  for (int i = 0; i < sheet.GetPageCount(); ++i) {
    if (sheet.GetPage(i)->Caption() == caption) return sheet.SetActivePage(i);
  }
  ADD_FAILURE() << "no tab \"" << caption << "\"";
  return false;
}

// Each control that writes its object at once, used and then cancelled:
// the model keeps the write, the project counts as changed, File > Exit
// asks, and No leaves the project's files as they were.
TEST_F(SheetEndTest, AWriteAtOnceThenCancelIsAskedAboutAtExitAndNoLeavesTheFiles) {
  // `object` runs inside Open's prepare step, so its additions are saved before the sheet opens.
  // `written` is asked twice, and must say false before the sheet and true after Cancel. `command`
  // has to be the one that opens the sheet for that kind of object.
  struct Row {
    const char* name;
    // Adds what the row needs and answers the object whose sheet it opens.
    std::function<CComPtr<IUnknown>(const CComPtr<IAcq>&)> object;
    UINT command;
    std::function<void(ui::PropertySheet&)> work;
    // Whether the model holds the write.
    std::function<bool(IUnknown*)> written;
  };
  // Lies beside the numbered project folders, not in one of them, so it plays no part in the
  // comparison of a project's files. Only its path is used; the test never creates the file.
  const fs::path chosenFile = projects_.path() / "chosen.bin";
  const Row rows[] = {
      {"the Scaling page's mx+b box",
       [](const CComPtr<IAcq>& acq) { return FirstInputChannel(acq).As<IUnknown>(); }, cmd::kChannelProperties,
       [](ui::PropertySheet& sheet) {
         ASSERT_TRUE(ShowTab(sheet, "Scaling"));
         QTest::mouseClick(Labelled<QCheckBox>(sheet, "Enabled mx+b values"), Qt::LeftButton);
       },
       [](IUnknown* channel) {
         // A true VARIANT_BOOL is -1, not 1, so the test is against VARIANT_FALSE.
         return Get<VARIANT_BOOL>(com::Query<IScannable>(channel), &IScannable::get_EnableUserScaling) !=
                VARIANT_FALSE;
       }},
      {"the Data Store page's Browse",
       [](const CComPtr<IAcq>& acq) { return Get<CComPtr<IDataStore>>(acq, &IAcq::get_DataStore).As<IUnknown>(); },
       cmd::kDataStoreProperties,
       [this, chosenFile](ui::PropertySheet& sheet) {
         QCheckBox* toDisk = Labelled<QCheckBox>(sheet, "Write Data to Disk");
         // A click toggles the box, so one that is already ticked must be left alone or the click
         // would turn writing to disk off.
         if (!toDisk->isChecked()) QTest::mouseClick(toDisk, Qt::LeftButton);
         // The answer has to be in place before the click, because the file dialog is asked during
         // it. It is reset afterwards so that no later dialog receives this path.
         services_.fileDialog->answer = chosenFile.string();
         QTest::mouseClick(Labelled<QPushButton>(sheet, "Browse"), Qt::LeftButton);
         services_.fileDialog->answer.reset();
       },
       [chosenFile](IUnknown* store) {
         return Get<CComBSTR>(com::Query<IDataStore>(store), &IDataStore::get_DataFileName).ToUtf8() ==
                chosenFile.string();
       }},
      {"the Pxm2 output page's 10 V box",
       [](const CComPtr<IAcq>& acq) { return AddPxm2Channel(acq).As<IUnknown>(); }, cmd::kOutputChannelProperties,
       [](ui::PropertySheet& sheet) { QTest::mouseClick(Labelled<QCheckBox>(sheet, "10 volt range"), Qt::LeftButton); },
       [](IUnknown* channel) {
         return Get<OutputRangeJumper>(com::Query<IPxm2Channel>(channel),
                                       &IPxm2Channel::get_OutputRangeJumper) == orjBipolar5;
       }},
      {"the output page's slider",
       [](const CComPtr<IAcq>& acq) { return AddPxm2Channel(acq).As<IUnknown>(); }, cmd::kOutputChannelProperties,
       [](ui::PropertySheet& sheet) { sheet.GetActivePage()->findChild<QSlider*>()->setValue(3250); },
       [](IUnknown* channel) {
         // The slider counts in thousandths: position 3250 is the value 3.25. That number is exact
         // in a float, so comparing with == holds.
         return Get<FLOAT>(com::Query<IOutputChannel>(channel), &IOutputChannel::get_OutputValue) ==
                3.25f;
       }},
      {"the Tqm18 page's mode",
       [](const CComPtr<IAcq>& acq) {
         const auto devices = Get<CComPtr<IDevices>>(acq, &IAcq::get_Devices);
         // This row adds a second device, since the module goes on a Tremolux expansion port and
         // not on the sample's board. The module's position is worked out from its identification
         // instead of being written here as a number.
         const auto unit = Get<CComPtr<IDevice>>(devices, &IDevices::Add, dtTremolux516, com::MissingArgument());
         return Get<CComPtr<IAnalogInput>>(Get<CComPtr<IAnalogInputs>>(unit, &IDevice::get_AnalogInputs),
                                           &IAnalogInputs::Add, aitTqm18, dbcTremoluxExpansionPort,
                                           CComVariant(FittedModulePosition(kTqm18Identification)))
             .As<IUnknown>();
       },
       cmd::kExpansionProperties,
       [](ui::PropertySheet& sheet) {
         ASSERT_TRUE(ShowTab(sheet, "Options"));
         auto* mode = Named<QComboBox>(sheet, "Excitation Mode");
         // The key press below moves one entry up the list, so the result depends on where it
         // starts: from "Swept" it lands on "Sine".
         ASSERT_EQ(mode->currentText().toStdString(), "Swept");
         mode->setFocus();
         QTest::keyClick(mode, Qt::Key_Up);  // "Sine"
       },
       [](IUnknown* module) {
         return Get<Tqm18ExcitationMode>(com::Query<ITqm18>(module), &ITqm18::get_ExcitationMode) ==
                tqm18esSine;
       }},
      {"the I/O page's Write",
       [](const CComPtr<IAcq>& acq) {
         const auto card = Get<CComPtr<IDigitalIO>>(Get<CComPtr<IDigitalIOs>>(Board(acq), &IDevice::get_DigitalIOs),
                                                    &IDigitalIOs::Add, diotDirectP2, dbaP2Address0, CComVariant(0L));
         const CComPtr<IPort> port = ItemOf(Get<CComPtr<IPorts>>(card, &IDigitalIO::get_Ports), 1);
         // Made an output while preparing, so this change is saved with the project and the
         // sheet's Write is the only one left to mark it as changed.
         explorer::Call(port, &IPort::put_Configuration, pcOutput);
         return port.As<IUnknown>();
       },
       cmd::kPortProperties,
       [](ui::PropertySheet& sheet) {
         auto* value = Named<QLineEdit>(sheet, "Decimal Value");
         // With the old text selected, the typed 5 replaces it; otherwise the digit would be added
         // to what the field already shows.
         value->selectAll();
         QTest::keyClicks(value, "5");
         QTest::mouseClick(Labelled<QPushButton>(sheet, "Write"), Qt::LeftButton);
       },
       [](IUnknown* port) { return Get<LONG>(com::Query<IPort>(port), &IPort::get_WriteValue) == 5; }},
  };
  int folderNumber = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Program p;
    CComPtr<IUnknown> object;
    // The number is raised before use, giving folders "1", "2" and so on. Each row has its own
    // copy of the sample, so one row's write cannot make another row's project count as changed.
    ASSERT_NO_FATAL_FAILURE(Open(p, projects_.path() / std::to_string(++folderNumber),
                                 [&](const CComPtr<IAcq>& acq) { object = row.object(acq); }));
    // If the value were already there, the check after Cancel would pass without any write.
    ASSERT_FALSE(row.written(object)) << "the write would change nothing";
    ASSERT_NO_FATAL_FAILURE(RunSheet(p, object.Get(), row.command, [&](ui::PropertySheet& sheet) {
      row.work(sheet);
      sheet.PressButton(Button::Cancel);
    }));
    // The text after << is evaluated only when the check fails, so front() is never called on an
    // empty list.
    EXPECT_TRUE(services_.messageBox->shown.empty()) << services_.messageBox->shown.front().text;
    EXPECT_TRUE(row.written(object)) << "Cancel undid the write";
    EXPECT_TRUE(p.app->m_pCurrentDoc->IsModified());

    // Taken after the sheet has closed, so the comparison covers the exit alone. The time is kept
    // as well as the contents, because rewriting the project with the same bytes would show only
    // in its time.
    const auto before = FilesOf(p.folder);
    const fs::file_time_type projectWritten = fs::last_write_time(p.project);
    services_.messageBox->answers = {ui::IDNO};
    ASSERT_TRUE(p.app->ExitInstance());
    // A plain failure and `continue` let the remaining rows run, where an ASSERT would end the
    // whole test. It also guards the shown[0] below.
    if (services_.messageBox->shown.size() != 1u) {
      ADD_FAILURE() << "File > Exit ended without asking";
      p.app.reset();
      continue;
    }
    EXPECT_EQ(services_.messageBox->shown[0].text, "Save changes to Sample.qvx?");
    EXPECT_TRUE(FilesOf(p.folder) == before && fs::last_write_time(p.project) == projectWritten)
        << "No wrote the files";
    services_.messageBox->shown.clear();
    p.app.reset();
  }
}

// An OK refused by the model after the page's first write, then Escape: the
// write stays in the model, so the project counts as changed, File > Exit
// asks, and Yes saves what the model holds.
TEST_F(SheetEndTest, AnOkRefusedAfterAFirstWriteEndsAppliedAndYesSavesWhatTheModelHolds) {
  Program p;
  CComPtr<IConfig> config;
  ASSERT_NO_FATAL_FAILURE(Open(p, projects_.path() / "refused", [&](const CComPtr<IAcq>& acq) {
    config = Get<CComPtr<IConfig>>(acq, &IAcq::get_Config);
  }));
  const auto simulated = [](const CComPtr<IConfig>& object) {
    return Get<VARIANT_BOOL>(object, &IConfig::get_SimulatedMode) != VARIANT_FALSE;
  };
  ASSERT_FALSE(simulated(config));
  const float rate = Get<FLOAT>(config, &IConfig::get_ScanRate);
  // The refusal rests on this: 99999, typed below, must lie above the model's maximum, or OK would
  // accept the rate and close the sheet.
  ASSERT_LT(Get<FLOAT>(config, &IConfig::get_MaxScanRate), 99999.0f);
  ASSERT_NO_FATAL_FAILURE(RunSheet(p, config.Get(), cmd::kRateProperties, [&](ui::PropertySheet& sheet) {
    QTest::mouseClick(Labelled<QCheckBox>(sheet, "Enable Simulation"), Qt::LeftButton);
    auto* rateEdit = sheet.GetActivePage()->findChild<QLineEdit*>();
    ASSERT_NE(rateEdit, nullptr);
    rateEdit->selectAll();
    QTest::keyClicks(rateEdit, "99999");
    sheet.PressButton(Button::Ok);
    ASSERT_EQ(services_.messageBox->shown.size(), 1u);
    // rfind with position 0 can match only at the start, so this is a prefix test and the rest of
    // the message is free to differ.
    EXPECT_EQ(services_.messageBox->shown[0].text.rfind("Scan rate must be between MinScanRate", 0), 0u)
        << services_.messageBox->shown[0].text;
    EXPECT_TRUE(sheet.isVisible()) << "OK closed over the refused rate";
    sheet.PressButton(Button::Cancel);
  }));
  EXPECT_TRUE(simulated(config)) << "written before the rate was refused";
  EXPECT_EQ(Get<FLOAT>(config, &IConfig::get_ScanRate), rate);
  EXPECT_TRUE(p.app->m_pCurrentDoc->IsModified()) << "the write reached the model unmarked";

  // Drops the refusal's message, so that the one counted below is the question asked at exit.
  services_.messageBox->shown.clear();
  services_.messageBox->answers = {ui::IDYES};
  ASSERT_TRUE(p.app->ExitInstance());
  ASSERT_EQ(services_.messageBox->shown.size(), 1u) << "File > Exit ended without asking";
  EXPECT_EQ(services_.messageBox->shown[0].text, "Save changes to Sample.qvx?");
  p.app.reset();
  services_.messageBox->shown.clear();

  // Started by hand because Open would lay down a fresh sample over the question being asked: what
  // the saved project holds. Only the model is read, so the view pointers stay null.
  Program reopened;
  reopened.app = std::make_unique<explorer::CBriselApp>(explorer::ExplorerViews());
  ASSERT_TRUE(reopened.app->InitInstance({p.project.string(), ""}));
  const auto saved = Get<CComPtr<IConfig>>(reopened.Acq(), &IAcq::get_Config);
  EXPECT_TRUE(simulated(saved)) << "Yes did not save the simulated mode";
  EXPECT_EQ(Get<FLOAT>(saved, &IConfig::get_ScanRate), rate);
  // The answer is there only in case the program asks; the check after the exit then shows that it
  // did not.
  services_.messageBox->answers = {ui::IDNO};
  ASSERT_TRUE(reopened.app->ExitInstance());
  EXPECT_TRUE(services_.messageBox->shown.empty()) << "the reopened project counts as changed";
  reopened.app.reset();
}

// A name typed on the Name page, applied and then cancelled, on each kind of
// tree item that shows its object's name: the tree shows what Apply wrote,
// as the model, the scan list and the saved files do.
TEST_F(SheetEndTest, ANameAppliedThenCancelledIsTheOneTheTreeShows) {
  struct Row {
    const char* kind;
    std::function<CComPtr<IVyxBase>(const CComPtr<IAcq>&)> object;
    UINT command;
  };
  const Row rows[] = {
      {"channel", FirstInputChannel, cmd::kChannelProperties},
      {"device", [](const CComPtr<IAcq>& acq) { return Board(acq).As<IVyxBase>(); }, cmd::kDeviceProperties},
      {"card",
       [](const CComPtr<IAcq>& acq) {
         // The thermocouple card, the fourth analog input.
         return ItemOf(Get<CComPtr<IAnalogInputs>>(Board(acq), &IDevice::get_AnalogInputs), 4).As<IVyxBase>();
       },
       cmd::kExpansionProperties},
      {"timer",
       [](const CComPtr<IAcq>& acq) {
         return Get<CComPtr<ITimerOutput>>(Get<CComPtr<ITimerOutputs>>(Board(acq), &IDevice::get_TimerOutputs),
                                           &ITimerOutputs::Add, dttTimerOutput, dtpTimerOutput1)
             .As<IVyxBase>();
       },
       cmd::kTimerProperties},
      {"counter channel",
       [](const CComPtr<IAcq>& acq) {
         const auto counter = Get<CComPtr<ICounter>>(Get<CComPtr<ICounters>>(Board(acq), &IDevice::get_Counters),
                                                     &ICounters::Add, dctDirect16bit, dcpCounter0);
         return ItemOf(Get<CComPtr<ICounterChannels>>(counter, &ICounter::get_Channels), 1).As<IVyxBase>();
       },
       cmd::kCounterChannelProperties},
  };
  Program p;
  std::vector<CComPtr<IVyxBase>> objects;
  // All rows share one project, and the objects are collected in the order of the table, so
  // objects[i] belongs to rows[i].
  ASSERT_NO_FATAL_FAILURE(Open(p, projects_.path() / "names", [&](const CComPtr<IAcq>& acq) {
    for (const Row& row : rows) objects.push_back(row.object(acq));
  }));
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(rows[i].kind);
    const std::string name = "Inlet " + std::to_string(i + 1);
    const std::string old = explorer::NameOf(objects[i]);
    ASSERT_EQ(ItemHolding(*p.tree, objects[i].Get())->text(0).toStdString(), old);
    ASSERT_NO_FATAL_FAILURE(RunSheet(p, objects[i].Get(), rows[i].command, [&](ui::PropertySheet& sheet) {
      ASSERT_TRUE(ShowTab(sheet, "Name"));
      auto* edit = sheet.GetActivePage()->findChild<QLineEdit*>();
      ASSERT_NE(edit, nullptr);
      edit->selectAll();
      // Typed key by key, because setText on a line edit does not send textEdited, the signal of a
      // user's change.
      QTest::keyClicks(edit, QString::fromStdString(name));
      sheet.PressButton(Button::Apply);
      sheet.PressButton(Button::Cancel);
    }));
    EXPECT_TRUE(services_.messageBox->shown.empty()) << services_.messageBox->shown.front().text;
    EXPECT_EQ(explorer::NameOf(objects[i]), name);
    // Looked up again after the sheet, so the check does not rely on the item from before the
    // rename still being there.
    QTreeWidgetItem* item = ItemHolding(*p.tree, objects[i].Get());
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text(0).toStdString(), name) << "the tree kept \"" << old << "\"";
    EXPECT_TRUE(p.app->m_pCurrentDoc->IsModified());
  }
  // Scan-list row 0 is the channel of rows[0], which was named with i = 0, hence "Inlet 1".
  EXPECT_EQ(p.scanList->item(0, explorer::kColumnName)->text().toStdString(), "Inlet 1");

  services_.messageBox->answers = {ui::IDYES};
  ASSERT_TRUE(p.app->ExitInstance());
  ASSERT_EQ(services_.messageBox->shown.size(), 1u);
  std::string saved;
  // The bytes of all files are joined, so the test does not depend on which file holds a name. No
  // name may be the start of another: with ten rows, "Inlet 1" would also be found inside "Inlet
  // 10".
  for (const auto& [path, bytes] : FilesOf(p.folder)) saved += bytes;
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    EXPECT_NE(saved.find("Inlet " + std::to_string(i + 1)), std::string::npos) << rows[i].kind << " not saved";
  }
  p.app.reset();
}

// A card renamed on its sheet, whether OK or Apply then Cancel ends it: the
// scan list's rows of its channels name the card as the model now does.
TEST_F(SheetEndTest, ACardsNewNameIsTheOneTheScanListShows) {
  Program p;
  ASSERT_NO_FATAL_FAILURE(Open(p, projects_.path() / "card", [](const CComPtr<IAcq>&) {}));
  // The thermocouple card, the fourth analog input; its channels are the last rows.
  const CComPtr<IVyxBase> card =
      ItemOf(Get<CComPtr<IAnalogInputs>>(Board(p.Acq()), &IDevice::get_AnalogInputs), 4).As<IVyxBase>();
  const int row = p.scanList->rowCount() - 1;
  ASSERT_GE(row, 0);
  // Confirms that the last row really belongs to this card before the renaming starts.
  ASSERT_EQ(p.scanList->item(row, explorer::kColumnExpansionDevice)->text().toStdString(), explorer::NameOf(card));
  // The two names differ, so the second ending cannot pass on the name left by the first.
  const struct {
    const char* end;
    const char* name;
    std::vector<Button> buttons;
  } ends[] = {{"OK", "Rack A", {Button::Ok}}, {"Apply then Cancel", "Rack B", {Button::Apply, Button::Cancel}}};
  for (const auto& end : ends) {
    SCOPED_TRACE(end.end);
    ASSERT_NO_FATAL_FAILURE(RunSheet(p, card.Get(), cmd::kExpansionProperties, [&](ui::PropertySheet& sheet) {
      ASSERT_TRUE(ShowTab(sheet, "Name"));
      auto* edit = sheet.GetActivePage()->findChild<QLineEdit*>();
      ASSERT_NE(edit, nullptr);
      edit->selectAll();
      QTest::keyClicks(edit, QString::fromUtf8(end.name));
      for (const Button button : end.buttons) sheet.PressButton(button);
    }));
    ASSERT_EQ(explorer::NameOf(card), end.name);
    // The row is found by its index, so the count must stay the same for `row` to mean the same
    // channel.
    ASSERT_EQ(p.scanList->rowCount(), row + 1);
    EXPECT_EQ(p.scanList->item(row, explorer::kColumnExpansionDevice)->text().toStdString(), end.name)
        << "the scan list kept the old name";
  }
  EXPECT_TRUE(services_.messageBox->shown.empty()) << services_.messageBox->shown.front().text;
  EXPECT_TRUE(test_support::SaveScreenshot(*p.scanList, Artifact("explorer_card_renamed_scan_list.png")));
  test_support::ExpectTextFits(*p.scanList, QStringLiteral("explorer_card_renamed_scan_list.png"));
  // The renames were never saved, so the exit has a question to ask; No lets the program end
  // without writing them.
  services_.messageBox->answers = {ui::IDNO};
  ASSERT_TRUE(p.app->ExitInstance());
  p.app.reset();
}

}  // namespace
}  // namespace explorer_test
