// The explorer as its program runs it: the shell with the real tree,
// scan-list and data views on this process's own default simulated machine,
// tied to the toolbar's acquisition box, the dialogs and the property sheets.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QCheckBox>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <stdexcept>

#include "app/brisel_app.h"
#include "explorer_machine.h"
#include "frame/main_frame.h"
#include "frame/main_status_bar.h"
#include "frame/main_toolbar.h"
#include "model_calls.h"
#include "sample_project.h"
#include "testing/command_run.h"
#include "testing/pdf_text.h"
#include "testing/temp_folder.h"
#include "testing/text_fits.h"
#include "tree/config_item.h"
#include "tree/left_view.h"
#include "tree/tree_commands.h"
#include "ui/apartment_pump.h"
#include "ui/profile.h"
#include "ui/property_sheet.h"
#include "quendo/analog_io.h"
#include "quendo/config.h"
#include "quendo/counters_timers.h"
#include "quendo/devices.h"
#include "quendo/digital_io.h"
#include "sim/ostrane2000.h"
#include "views/data_view.h"
#include "views/scan_list_menu.h"
#include "views/scan_list_row.h"
#include "views/scan_list_view.h"
#include "wiring/explorer_views.h"

namespace explorer_test {
namespace {

namespace fs = std::filesystem;

using ExplorerProgramTest = ExplorerProgramMachine;

TEST_F(ExplorerProgramTest, ANewAcquisitionReachesTheBoxAndASheetRenamesItsTreeItem) {
  auto app = std::make_unique<explorer::CBriselApp>(explorer::ExplorerViews());
  ASSERT_TRUE(app->InitInstance());
  explorer::CMainFrame& frame = *app->MainFrame();
  auto* tree = frame.findChild<explorer::tree::CLeftView*>();
  ASSERT_NE(tree, nullptr) << "the real configuration tree";
  ASSERT_NE(frame.findChild<explorer::CBriselView*>(), nullptr) << "the real scan-list view";
  QComboBox& box = frame.ToolBar().AcquisitionCombo();
  const int before = box.count();

  ASSERT_TRUE(tree->OnCommand(explorer::tree::cmd::kNewAcquisition));
  ASSERT_EQ(box.count(), before + 1);
  QTreeWidgetItem* item = tree->currentItem();
  ASSERT_NE(item, nullptr);

  // The acquisition's sheet through the real launcher: its Name page renames it.
  services_.dialogRunner->script = [](QDialog& dialog) {
    auto& sheet = dynamic_cast<ui::PropertySheet&>(dialog);
    auto* name = sheet.GetPage(0)->findChild<QLineEdit*>();
    name->setText("Rig B");
    emit name->textEdited("Rig B");
    sheet.PressButton(ui::PropertySheet::Button::Ok);
  };
  ASSERT_TRUE(tree->OnCommand(explorer::tree::cmd::kAcquisitionProperties));
  EXPECT_EQ(tree->currentItem()->text(0).toStdString(), "Rig B");
  EXPECT_EQ(box.itemText(box.currentIndex()).toStdString(), "Rig B");
  EXPECT_TRUE(services_.messageBox->shown.empty());

  frame.resize(1000, 700);
  frame.show();
  QApplication::processEvents();
  test_support::SaveScreenshot(frame, Artifact("explorer_program.png"));
  test_support::ExpectTextFits(frame, QStringLiteral("explorer_program.png"));

  app->MainFrame()->close();
  app.reset();
}

// The Ostrane/2000 board of this process's simulated machine.
sim::Ostrane2000Board& SimulatedBoard() { return vorq::testing::RunningOstraneBoard(); }

std::uint16_t Code(double volts) { return vorq::testing::OstraneBoardCode(volts); }

template <class Widget>
Widget& Control(QDialog& dialog, int id) {
  auto* control = dialog.findChild<Widget*>(QString::number(id));
  if (control == nullptr) throw std::runtime_error("no control " + std::to_string(id));
  return *control;
}

QTreeWidgetItem* ChildNamed(QTreeWidgetItem* parent, const QString& text) {
  for (int i = 0; i < parent->childCount(); ++i) {
    if (parent->child(i)->text(0) == text) return parent->child(i);
  }
  return nullptr;
}

TEST_F(ExplorerProgramTest, ADirectInputPairOfTheInstalledBoardIsScannedAndItsLevelsComeBackAsRows) {
  auto app = std::make_unique<explorer::CBriselApp>(explorer::ExplorerViews());
  ASSERT_TRUE(app->InitInstance());
  explorer::CMainFrame& frame = *app->MainFrame();
  frame.resize(1100, 760);
  frame.show();
  auto* tree = frame.findChild<explorer::tree::CLeftView*>();
  auto* scanList = frame.findChild<explorer::CBriselView*>();
  auto* dataView = frame.findChild<explorer::CDataView*>();
  ASSERT_TRUE(tree && scanList && dataView) << "the real tree, scan-list and data views";

  // New Acquisition, then the board "PciBoard" from the installed devices.
  tree->setCurrentItem(tree->topLevelItem(0));
  ASSERT_TRUE(tree->OnCommand(explorer::tree::cmd::kNewAcquisition));
  QTreeWidgetItem* acqItem = tree->currentItem();
  ASSERT_NE(acqItem, nullptr);
  ASSERT_EQ(acqItem->childCount(), 5);
  QTreeWidgetItem* devicesItem = acqItem->child(4);
  tree->setCurrentItem(devicesItem);
  services_.dialogRunner->script = [](QDialog& dialog) {
    auto& devices = Control<QTreeWidget>(dialog, 1030);
    QTreeWidgetItem* local = devices.topLevelItem(0)->child(0);
    ASSERT_NE(local, nullptr);
    QTreeWidgetItem* board = ChildNamed(local, "PciBoard");
    ASSERT_NE(board, nullptr) << "the installed Ostrane/2000 board";
    devices.setCurrentItem(board);
    Control<QPushButton>(dialog, 1154).click();
  };
  ASSERT_TRUE(tree->OnCommand(explorer::tree::cmd::kAddInstalledHardware));
  ASSERT_EQ(devicesItem->childCount(), 1);
  QTreeWidgetItem* boardItem = devicesItem->child(0);
  EXPECT_EQ(boardItem->text(0), "PciBoard");

  // Two direct inputs on the first free base channels, each given its level.
  const double volts[] = {3.25, -6.5};
  for (double level : volts) {
    tree->setCurrentItem(boardItem->child(0));
    services_.dialogRunner->script = [level](QDialog& dialog) {
      auto& types = Control<QComboBox>(dialog, 1105);
      const int direct = types.findData(QVariant::fromValue(LONG{aitDirect}));
      ASSERT_GE(direct, 0) << "the board offers direct inputs";
      types.setCurrentIndex(direct);
      emit types.activated(direct);
      auto& bases = Control<QComboBox>(dialog, 1101);
      ASSERT_GT(bases.count(), 0);
      bases.setCurrentIndex(0);
      emit bases.activated(0);
      const auto base = bases.itemData(0).value<LONG>();
      SimulatedBoard().setInputSignal(static_cast<unsigned>(base), sim::InputSignal{.level = Code(level)});
      Control<QPushButton>(dialog, 1).click();
    };
    ASSERT_TRUE(tree->OnCommand(explorer::tree::cmd::kAddInput));
  }
  ASSERT_EQ(boardItem->child(0)->childCount(), 2) << "two direct inputs";
  EXPECT_EQ(services_.dialogRunner->titles,
            (std::vector<std::string>{"Available System Devices", "Available Expansion Locations",
                                      "Available Expansion Locations"}));

  // Add to Scan List on the device: one row per input channel.
  tree->setCurrentItem(boardItem);
  ASSERT_TRUE(tree->OnCommand(explorer::tree::cmd::kAddDeviceToScanList));
  ASSERT_EQ(scanList->rowCount(), 2);
  EXPECT_EQ(scanList->item(0, explorer::kColumnItem)->text(), "1");
  EXPECT_EQ(scanList->item(1, explorer::kColumnItem)->text(), "2");

  // Arm: the run starts at once and ends with its scans in the data window.
  // The final status and count are replaced by "Ready" in the same pass that
  // fetches the scans; the progress bar moving back to 0 is the moment they
  // are still on the bar, so each change of position records the texts.
  explorer::CMainStatusBar& status = frame.StatusBar();
  struct Shown {
    int position;
    QString status, scans;
  };
  std::vector<Shown> shown;
  QObject::connect(&status.Progress(), &QProgressBar::valueChanged, [&](int position) {
    shown.push_back({position, status.StatusText().text(), status.ScanText().text()});
  });
  scanList->OnCommand(explorer::ID_ARM_START_CONDITION);
  EXPECT_EQ(status.PaneText(0), "Acquisition Armed!");
  EXPECT_EQ(status.Progress().minimum(), 0);
  EXPECT_EQ(status.Progress().maximum(), 100);
  ASSERT_TRUE(test_support::WaitUntilServed(
      [&] { return !dataView->Watching() && dataView->Data().rowCount() > 0; }, 20000));
  EXPECT_TRUE(services_.messageBox->shown.empty()) << services_.messageBox->shown.front().text;
  ASSERT_GE(shown.size(), 2u);
  EXPECT_EQ(shown[shown.size() - 2].position, 100) << "the progress reached the scan count";
  EXPECT_EQ(shown.back().position, 0);
  EXPECT_EQ(shown.back().status.toStdString(), "Acquisition Completed");
  EXPECT_EQ(shown.back().scans.toStdString(), "Scan: 100");
  EXPECT_EQ(status.StatusText().text().toStdString(), "Ready");
  EXPECT_EQ(status.ScanText().text().toStdString(), "Scan: 0");
  QWidget* dataWindow = dataView;
  while (dataWindow != nullptr && qobject_cast<QMdiSubWindow*>(dataWindow) == nullptr) dataWindow = dataWindow->parentWidget();
  ASSERT_NE(dataWindow, nullptr);
  EXPECT_TRUE(dataWindow->isMaximized());

  const auto& data = dataView->Data();
  ASSERT_EQ(data.rowCount(), 100);
  ASSERT_EQ(data.columnCount(), 3);
  EXPECT_EQ(data.headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), "#");
  for (int k = 0; k < 2; ++k) {
    EXPECT_EQ(data.headerData(k + 1, Qt::Horizontal, Qt::DisplayRole).toString(),
              scanList->item(k, explorer::kColumnName)->text())
        << "the data columns are the scan-list entries";
  }
  for (int row = 0; row < data.rowCount(); ++row) {
    ASSERT_EQ(data.data(data.index(row, 0), Qt::DisplayRole).toString().toStdString(), std::to_string(row));
    for (int k = 0; k < 2; ++k) {
      const std::string text = data.data(data.index(row, k + 1), Qt::DisplayRole).toString().toStdString();
      ASSERT_EQ(text.size() - text.find('.') - 1, 5u) << text;  // "%2.5f"
      ASSERT_NEAR(std::stod(text), volts[k], 0.002) << "row " << row << " column " << k + 1;
    }
  }

  QApplication::processEvents();
  EXPECT_TRUE(test_support::SaveScreenshot(frame, Artifact("explorer_program_run.png")));
  test_support::ExpectTextFits(frame, QStringLiteral("explorer_program_run.png"));

  // Quitting disarms the current acquisition.
  const CComPtr<IAcq> current = app->m_pCurrentDoc->m_pAcq;
  ASSERT_TRUE(current);
  CComPtr<IStarts> starts;
  ASSERT_EQ(current->get_Starts(&starts), S_OK);
  CComPtr<IStart> manual;
  ASSERT_EQ(starts->get_ItemByType(sttManual, &manual), S_OK);
  ASSERT_EQ(manual->UseAsAcqStart(), S_OK);
  ASSERT_EQ(current->Arm(), S_OK);
  BOOL active = FALSE;
  ASSERT_EQ(current->get_Active(&active), S_OK);
  ASSERT_TRUE(active);
  ASSERT_TRUE(app->ExitInstance());
  EXPECT_TRUE(test_support::WaitUntilServed([&] { return current->get_Active(&active) == S_OK && !active; }))
      << "quitting leaves the acquisition armed";
  frame.close();
  app.reset();
}

// Puts a direct input of the PCI board, on its base channel 0, in the
// acquisition's scan list, through the model.
void EnterDirectInput(IAcq* acq) {
  CComPtr<IDevices> devices;
  ASSERT_EQ(acq->get_Devices(&devices), S_OK);
  CComPtr<IDevice> board;
  ASSERT_EQ(devices->Add(dtOstrane2000, com::MissingArgument(), &board), S_OK);
  CComPtr<IAnalogInputs> inputs;
  ASSERT_EQ(board->get_AnalogInputs(&inputs), S_OK);
  CComPtr<IAnalogInput> input;
  ASSERT_EQ(inputs->Add(aitDirect, dbcVyxChannel0, com::MissingArgument(), &input), S_OK);
  CComPtr<IInputChannels> channels;
  ASSERT_EQ(input->get_Channels(&channels), S_OK);
  CComPtr<IInputChannel> channel;
  ASSERT_EQ(channels->get_Item(1, &channel), S_OK);
  ASSERT_EQ(channel->AddToScanList(), S_OK);
}

// Readings belong to the acquisition they were switched on for: deleting it
// ends them without a failure, and the Data menu's items follow their state.
// The scan-list rows show their pictures from the first project on.
TEST_F(ExplorerProgramTest, ReadingsEndWithTheirAcquisitionAndTheDataMenuFollowsThem) {
  auto app = std::make_unique<explorer::CBriselApp>(explorer::ExplorerViews());
  ASSERT_TRUE(app->InitInstance());
  explorer::CMainFrame& frame = *app->MainFrame();
  auto* tree = frame.findChild<explorer::tree::CLeftView*>();
  auto* scanList = frame.findChild<explorer::CBriselView*>();
  ASSERT_TRUE(tree && scanList);
  EXPECT_EQ(frame.Command(explorer::tree::cmd::kNewAcquisition)->statusTip(), "Add an Acquisition node");

  ASSERT_TRUE(tree->OnCommand(explorer::tree::cmd::kNewAcquisition));
  QTreeWidgetItem* acqItem = tree->currentItem();
  const CComPtr<IAcq> acq = app->m_pCurrentDoc->m_pAcq;
  ASSERT_TRUE(acq);
  ASSERT_NO_FATAL_FAILURE(EnterDirectInput(acq));
  scanList->OnUpdate(explorer::HINT_SCANLIST_CHANGED);
  ASSERT_EQ(scanList->rowCount(), 1);
  EXPECT_EQ(scanList->RowImageIndex(0), 13);
  EXPECT_FALSE(scanList->item(0, explorer::kColumnName)->icon().isNull()) << "the input channel's picture";

  QMenu* dataMenu = nullptr;
  for (QAction* popup : frame.menuBar()->actions()) {
    if (popup->text() == "&Data") dataMenu = popup->menu();
  }
  ASSERT_NE(dataMenu, nullptr);
  const auto enabled = [&] {
    emit dataMenu->aboutToShow();
    return std::pair{frame.Command(explorer::ID_READINGS_ENABLE)->isEnabled(),
                     frame.Command(explorer::ID_READINGS_DISABLE)->isEnabled()};
  };
  EXPECT_EQ(enabled(), std::pair(true, false));
  frame.OnCommand(explorer::ID_READINGS_ENABLE);
  ASSERT_TRUE(scanList->Readings());
  EXPECT_EQ(enabled(), std::pair(false, true));

  tree->setCurrentItem(acqItem);
  services_.messageBox->answers = {ui::IDYES};
  ASSERT_TRUE(tree->OnCommand(explorer::tree::cmd::kDeleteAcquisition));
  ASSERT_EQ(services_.messageBox->shown.size(), 1u) << services_.messageBox->shown.back().text;
  EXPECT_EQ(services_.messageBox->shown[0].text, "Delete node?");
  EXPECT_FALSE(scanList->Readings());
  EXPECT_FALSE(scanList->ReadingsTimerActive());
  EXPECT_FALSE(app->m_pCurrentDoc->m_bReadings);
  EXPECT_EQ(enabled(), std::pair(true, false));

  frame.close();
  app.reset();
}

// The acquisition the data view watches is deleted while it runs: its run
// ends before it goes (a manual-stop run the explorer could no longer stop,
// a long scan-count run whose scans would otherwise reach the data window
// later), nothing of it reaches the data window, and its board is free for
// the next acquisition.
TEST_F(ExplorerProgramTest, DeletingAWatchedAcquisitionEndsItsRunAndFreesItsBoard) {
  const struct {
    const char* name;
    StopType stop;
  } cases[] = {{"manual stop", sptManual}, {"scan count", sptScanCount}};
  auto app = std::make_unique<explorer::CBriselApp>(explorer::ExplorerViews());
  ASSERT_TRUE(app->InitInstance());
  explorer::CMainFrame& frame = *app->MainFrame();
  auto* tree = frame.findChild<explorer::tree::CLeftView*>();
  auto* scanList = frame.findChild<explorer::CBriselView*>();
  auto* dataView = frame.findChild<explorer::CDataView*>();
  ASSERT_TRUE(tree && scanList && dataView);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(tree->OnCommand(explorer::tree::cmd::kNewAcquisition));
    QTreeWidgetItem* acqItem = tree->currentItem();
    const CComPtr<IAcq> acq = app->m_pCurrentDoc->m_pAcq;
    ASSERT_NO_FATAL_FAILURE(EnterDirectInput(acq));
    CComPtr<IConfig> config;
    ASSERT_EQ(acq->get_Config(&config), S_OK);
    ASSERT_EQ(config->put_ScanRate(100.0f), S_OK);
    ASSERT_EQ(config->put_ScanCount(100000), S_OK);  // far longer than the test
    CComPtr<IStops> stops;
    ASSERT_EQ(acq->get_Stops(&stops), S_OK);
    CComPtr<IStop> stop;
    ASSERT_EQ(stops->get_ItemByType(c.stop, &stop), S_OK);
    ASSERT_EQ(stop->UseAsAcqStop(), S_OK);
    app->SendToAllViews(explorer::HINT_SCANLIST_CHANGED);

    scanList->OnCommand(explorer::ID_ARM_START_CONDITION);
    ASSERT_TRUE(dataView->Watching());
    ASSERT_TRUE(test_support::WaitUntilServed([&] {
      DOUBLE scans = 0;
      return acq->get_AcquiredScans(&scans) == S_OK && scans > 0;
    })) << "the run goes";

    tree->setCurrentItem(acqItem);
    services_.messageBox->answers = {ui::IDYES};
    ASSERT_TRUE(tree->OnCommand(explorer::tree::cmd::kDeleteAcquisition));
    EXPECT_TRUE(test_support::WaitUntilServed([&] {
      BOOL active = TRUE;
      return acq->get_Active(&active) == S_OK && !active;
    })) << "the run of the deleted acquisition goes on";
    ASSERT_TRUE(test_support::WaitUntilServed([&] { return !dataView->Watching(); }));
    EXPECT_EQ(dataView->Data().rowCount(), 0) << "nothing of the deleted acquisition reaches the data window";
    ASSERT_EQ(services_.messageBox->shown.size(), 1u) << services_.messageBox->shown.back().text;
    services_.messageBox->shown.clear();
    // The views are told what a Disarm tells them: nothing of the run stays.
    explorer::CMainStatusBar& status = frame.StatusBar();
    EXPECT_FALSE(scanList->Armed()) << "Arm Start Condition would stay grey";
    EXPECT_EQ(status.PaneText(0).toStdString(), "Acquisition Disarmed!");
    EXPECT_NE(status.StatusText().text().toStdString(), "Acquiring Data");
    EXPECT_EQ(status.ScanText().text().toStdString(), "Scan: 0");
    EXPECT_EQ(dataView->Data().EntryColumns(), QStringList()) << "the deleted acquisition's columns stay";
  }

  // The board is free again: a new acquisition on it runs to its end.
  ASSERT_TRUE(tree->OnCommand(explorer::tree::cmd::kNewAcquisition));
  const CComPtr<IAcq> next = app->m_pCurrentDoc->m_pAcq;
  ASSERT_NO_FATAL_FAILURE(EnterDirectInput(next));
  CComPtr<IConfig> config;
  ASSERT_EQ(next->get_Config(&config), S_OK);
  ASSERT_EQ(config->put_ScanCount(20), S_OK);
  app->SendToAllViews(explorer::HINT_SCANLIST_CHANGED);
  scanList->OnCommand(explorer::ID_ARM_START_CONDITION);
  ASSERT_TRUE(test_support::WaitUntilServed([&] { return !dataView->Watching(); }, 20000));
  EXPECT_TRUE(services_.messageBox->shown.empty()) << services_.messageBox->shown.front().text;
  EXPECT_EQ(dataView->Data().rowCount(), 20);

  // Closing the project ends a run even when another acquisition has become
  // current meanwhile.
  ASSERT_EQ(config->put_ScanCount(100000), S_OK);
  ASSERT_EQ(config->put_ScanRate(100.0f), S_OK);
  scanList->OnCommand(explorer::ID_ARM_START_CONDITION);
  ASSERT_TRUE(dataView->Watching());
  ASSERT_TRUE(tree->OnCommand(explorer::tree::cmd::kNewAcquisition));
  ASSERT_FALSE(app->m_pCurrentDoc->m_pAcq.IsEqualObject(next));
  services_.messageBox->answers = {ui::IDNO};  // not saved
  frame.close();
  EXPECT_TRUE(test_support::WaitUntilServed([&] {
    BOOL active = TRUE;
    return next->get_Active(&active) == S_OK && !active;
  })) << "closing the project left a run going";
  app.reset();
}

// Ctrl+P prints the active view of the tree window through the print dialog
// (here to a PDF file): the tree, or the scan list once it has the focus.
TEST_F(ExplorerProgramTest, PrintPrintsTheActiveViewsRowsAndPrintSetupAsksForTheSettings) {
  constexpr UINT kPrintSetup = 57606;
  constexpr UINT kPrint = 57607;
  auto app = std::make_unique<explorer::CBriselApp>(explorer::ExplorerViews());
  ASSERT_TRUE(app->InitInstance());
  explorer::CMainFrame& frame = *app->MainFrame();
  auto* tree = frame.findChild<explorer::tree::CLeftView*>();
  auto* scanList = frame.findChild<explorer::CBriselView*>();
  ASSERT_TRUE(tree && scanList);
  ASSERT_TRUE(tree->OnCommand(explorer::tree::cmd::kNewAcquisition));
  const QString acqName = tree->currentItem()->text(0);
  const QString storeName = tree->currentItem()->child(0)->text(0);
  ASSERT_NO_FATAL_FAILURE(EnterDirectInput(app->m_pCurrentDoc->m_pAcq));
  app->SendToAllViews(explorer::HINT_SCANLIST_CHANGED);
  ASSERT_GT(scanList->rowCount(), 0);
  tree->expandItem(tree->topLevelItem(0));
  tree->expandItem(tree->currentItem());

  frame.OnCommand(kPrintSetup);
  EXPECT_EQ(services_.printDialog->asked, std::vector<std::string>{"setup"});

  // Cancelled: nothing printed.
  services_.printDialog->accept = false;
  services_.printDialog->pdfFile = (projects_ / "cancelled.pdf").string();
  frame.Command(kPrint)->trigger();
  EXPECT_FALSE(fs::exists(projects_ / "cancelled.pdf"));

  services_.printDialog->accept = true;
  services_.printDialog->pdfFile = (projects_ / "tree.pdf").string();
  tree->setFocus();
  frame.Command(kPrint)->trigger();
  const std::string treeText = test_support::PdfText(services_.printDialog->pdfFile);
  EXPECT_NE(treeText.find(acqName.toStdString()), std::string::npos) << treeText;
  EXPECT_NE(treeText.find(storeName.toStdString()), std::string::npos) << treeText;

  services_.printDialog->pdfFile = (projects_ / "scanlist.pdf").string();
  scanList->setFocus();
  frame.Command(kPrint)->trigger();
  const std::string listText = test_support::PdfText(services_.printDialog->pdfFile);
  EXPECT_NE(listText.find("Expansion Device"), std::string::npos) << listText;
  for (int row = 0; row < scanList->rowCount(); ++row) {
    EXPECT_NE(listText.find(scanList->item(row, explorer::kColumnName)->text().toStdString()), std::string::npos)
        << "row " << row << "\n" << listText;
  }
  EXPECT_EQ(listText.find(storeName.toStdString()), std::string::npos) << "the scan list, not the tree";
  EXPECT_TRUE(services_.messageBox->shown.empty());
  frame.close();
  app.reset();
}

// Opening a project selects its acquisition as its file says; that changes
// nothing: the project that was open last is not asked about when another
// one is named at start, nor when another is opened later.
// Started where Project1.qvx is a file it cannot read (3 GB), the explorer
// says which file and why, and gives a new unnamed project that works: an
// acquisition added, Save asks where and writes it there with its
// acquisition file, and it opens again. File New there gives another.
TEST_F(ExplorerProgramTest, AnUnreadableProject1LeavesAWorkingNewProject) {
  const fs::path project1 = projects_.path() / "Project1.qvx";
  { std::ofstream(project1, std::ios::binary) << "ZANTRO"; }
  fs::resize_file(project1, 3ull << 30);
  auto app = std::make_unique<explorer::CBriselApp>(explorer::ExplorerViews());
  ASSERT_TRUE(app->InitInstance());
  ASSERT_EQ(services_.messageBox->shown.size(), 1u);
  EXPECT_EQ(services_.messageBox->shown[0].text,
            "Failed to open document.\n" + project1.string() + " is too large for an archive");
  ASSERT_NE(app->m_pCurrentDoc, nullptr);
  EXPECT_EQ(app->m_pCurrentDoc->m_strPathName, "");
  explorer::CMainFrame& frame = *app->MainFrame();
  auto* tree = frame.findChild<explorer::tree::CLeftView*>();
  ASSERT_NE(tree, nullptr);
  tree->setCurrentItem(tree->topLevelItem(0));
  ASSERT_TRUE(tree->OnCommand(explorer::tree::cmd::kNewAcquisition));
  services_.messageBox->shown.clear();
  const fs::path placed = projects_.path() / "placed.qvx";
  services_.fileDialog->answer = placed.string();
  app->OnFileSave();
  ASSERT_EQ(services_.fileDialog->asked.size(), 1u) << "Save asks where";
  EXPECT_TRUE(fs::is_regular_file(placed));
  EXPECT_TRUE(fs::is_regular_file(projects_.path() / "placed_0.xml"));
  EXPECT_EQ(fs::file_size(project1), 3ull << 30) << "the unreadable file is left alone";
  EXPECT_TRUE(services_.messageBox->shown.empty()) << services_.messageBox->shown.front().text;

  // File New there: another new project, unnamed, asked nothing.
  app->OnFileNew();
  EXPECT_TRUE(services_.messageBox->shown.empty()) << services_.messageBox->shown.front().text;
  ASSERT_NE(app->m_pCurrentDoc, nullptr);
  EXPECT_EQ(app->m_pCurrentDoc->m_strPathName, "");
  EXPECT_EQ(frame.ToolBar().AcquisitionCombo().count(), 0);
  // The saved one opens with its acquisition.
  ASSERT_NE(app->OpenDocumentFile(placed.string()), nullptr);
  EXPECT_EQ(frame.ToolBar().AcquisitionCombo().count(), 1);
  EXPECT_TRUE(services_.messageBox->shown.empty()) << services_.messageBox->shown.front().text;
  frame.close();
  app.reset();
}

TEST_F(ExplorerProgramTest, AProjectNobodyChangedIsNeverAskedAbout) {
  for (const char* name : {"last", "named"}) {
    const test_support::CommandRun made =
        test_support::RunCommand(std::string(BRISEL_SAMPLE) + " '" + (projects_ / name).string() + "' 2>&1");
    ASSERT_EQ(made.status, 0) << made.output;
  }
  const fs::path last = projects_ / "last" / "Sample.qvx";
  const fs::path named = projects_ / "named" / "Sample.qvx";
  ui::Profile(explorer::kRegistryKey, explorer::kApplicationName)
      .WriteProfileString("Recent File List", "File1", last.string());
  auto app = std::make_unique<explorer::CBriselApp>(explorer::ExplorerViews());
  ASSERT_TRUE(app->InitInstance());
  ASSERT_EQ(app->MainFrame()->ToolBar().AcquisitionCombo().count(), 1);
  EXPECT_FALSE(app->m_pCurrentDoc->IsModified());
  ASSERT_NE(app->OpenDocumentFile(named.string()), nullptr);
  EXPECT_EQ(app->m_pCurrentDoc->m_strPathName, named.string());
  EXPECT_TRUE(services_.messageBox->shown.empty()) << services_.messageBox->shown.front().text;
  ASSERT_TRUE(app->ExitInstance());
  app.reset();

  app = std::make_unique<explorer::CBriselApp>(explorer::ExplorerViews());
  ASSERT_TRUE(app->InitInstance({last.string(), ""}));
  EXPECT_EQ(app->m_pCurrentDoc->m_strPathName, last.string());
  EXPECT_TRUE(services_.messageBox->shown.empty()) << services_.messageBox->shown.front().text;
  ASSERT_TRUE(app->ExitInstance());
  EXPECT_TRUE(services_.messageBox->shown.empty()) << services_.messageBox->shown.front().text;
}

// The Properties sheet's script: the user works the sheet; the row says how it ends.
using SheetScript = std::function<void(ui::PropertySheet&)>;

// How the user ends a sheet: OK; Apply, then Cancel (what the Apply wrote
// stays); or Cancel alone.
enum class Ending { Ok, ApplyThenCancel, Cancel };

void End(ui::PropertySheet& sheet, Ending ending) {
  using Button = ui::PropertySheet::Button;
  if (ending == Ending::ApplyThenCancel) {
    ASSERT_TRUE(sheet.GetButton(Button::Apply)->isEnabled()) << "the work changed nothing";
    sheet.PressButton(Button::Apply);
  }
  sheet.PressButton(ending == Ending::Ok ? Button::Ok : Button::Cancel);
}

void ChooseNextRange(ui::PropertySheet& sheet) {
  auto* ranges = sheet.GetPage(0)->findChild<QComboBox*>();
  ASSERT_NE(ranges, nullptr);
  const int before = ranges->currentIndex();
  ranges->setFocus();
  QTest::keyClick(ranges, before + 1 < ranges->count() ? Qt::Key_Down : Qt::Key_Up);
  EXPECT_NE(ranges->currentIndex(), before);
}

void RenameOnLastPage(ui::PropertySheet& sheet) {
  const int last = sheet.GetPageCount() - 1;
  ASSERT_TRUE(sheet.SetActivePage(last));
  auto* name = sheet.GetPage(last)->findChild<QLineEdit*>();
  ASSERT_NE(name, nullptr);
  name->selectAll();
  QTest::keyClicks(name, "Renamed");
}

void ClickFirstCheckBox(ui::PropertySheet& sheet) {
  auto* box = sheet.GetPage(0)->findChild<QCheckBox*>();
  ASSERT_NE(box, nullptr);
  QTest::mouseClick(box, Qt::LeftButton);
}

// The scan rate's field is the first on the configuration page.
void TypeRate200(ui::PropertySheet& sheet) {
  auto* rate = sheet.GetPage(0)->findChild<QLineEdit*>();
  ASSERT_NE(rate, nullptr);
  rate->selectAll();
  QTest::keyClicks(rate, "200");
}

// Each command of the tree's and the scan list's menus and each sheet, done
// on the opened sample: when it changed what is saved, File > Exit asks,
// Yes writes the change and No leaves the files as they were; when it
// changed nothing saved, Exit asks nothing and the files stay.
TEST_F(ExplorerProgramTest, ExitAsksAfterEveryCommandThatChangesTheProjectAndOnlyThen) {
  using explorer::tree::CLeftView;
  namespace cmd = explorer::tree::cmd;
  struct Parts {
    explorer::CBriselApp& app;
    CLeftView& tree;
    explorer::CBriselView& scanList;
  };
  // Runs the tree's `command` on `item` with the sheet worked and ended as the row says.
  const auto sheetOn = [this](std::function<QTreeWidgetItem*(Parts&)> item, UINT command, SheetScript work,
                              Ending ending) {
    return [this, item, command, work, ending](Parts& p) {
      QTreeWidgetItem* chosen = item(p);
      ASSERT_NE(chosen, nullptr);
      p.tree.setCurrentItem(chosen);
      services_.dialogRunner->script = [work, ending](QDialog& dialog) {
        auto& sheet = dynamic_cast<ui::PropertySheet&>(dialog);
        work(sheet);
        End(sheet, ending);
      };
      ASSERT_TRUE(p.tree.OnCommand(command));
    };
  };
  // The tree item named as scan-list row `row`.
  const auto entryItem = [](int row) {
    return [row](Parts& p) -> QTreeWidgetItem* {
      const QString name = p.scanList.item(row, explorer::kColumnName)->text();
      const QList<QTreeWidgetItem*> items = p.tree.findItems(name, Qt::MatchExactly | Qt::MatchRecursive);
      EXPECT_EQ(items.size(), 1) << name.toStdString();
      return items.size() == 1 ? items[0] : nullptr;
    };
  };
  // The sample acquisition's item's child `k` (0: the data store, 1: the configuration).
  const auto acquisitionChild = [](int k) {
    return [k](Parts& p) -> QTreeWidgetItem* {
      return p.tree.findItems("Sample", Qt::MatchExactly | Qt::MatchRecursive).front()->child(k);
    };
  };
  const auto scanListCommand = [](UINT command) {
    return [command](Parts& p) {
      p.scanList.selectRow(3);
      p.scanList.OnCommand(command);
    };
  };
  // Delete on the tree item of the expansion `expansionOf` gives on the
  // sample's board (one it adds is saved with the project first), answered `answer`.
  using ExpansionOf = std::function<CComPtr<IVyxBase>(const CComPtr<IDevice>&)>;
  const auto deleteExpansion = [this](ExpansionOf expansionOf, int answer = ui::IDYES) {
    return [this, expansionOf, answer](Parts& p) {
      const auto board = explorer::ItemOf(
          explorer::Get<CComPtr<IDevices>>(p.app.m_pCurrentDoc->m_pAcq, &IAcq::get_Devices), 1);
      const CComPtr<IVyxBase> expansion = expansionOf(board);
      ASSERT_TRUE(expansion);
      if (!ItemHolding(p.tree, expansion.Get())) {
        ASSERT_TRUE(p.tree.OnCommand(cmd::kRefresh));
        p.app.OnFileSave();
        ASSERT_FALSE(p.app.m_pCurrentDoc->IsModified());
      }
      QTreeWidgetItem* item = ItemHolding(p.tree, expansion.Get());
      ASSERT_NE(item, nullptr);
      p.tree.setCurrentItem(item);
      services_.messageBox->answers = {answer};
      ASSERT_TRUE(p.tree.OnCommand(cmd::kDeleteExpansion));
      ASSERT_EQ(services_.messageBox->shown.size(), 1u);
      EXPECT_EQ(services_.messageBox->shown[0].text, "Delete node?");
      services_.messageBox->shown.clear();
      EXPECT_EQ(ItemHolding(p.tree, expansion.Get()) != nullptr, answer != ui::IDYES);
    };
  };
  const ExpansionOf thirdDirectCard = [](const CComPtr<IDevice>& board) {
    return explorer::ItemOf(explorer::Get<CComPtr<IAnalogInputs>>(board, &IDevice::get_AnalogInputs), 3)
        .As<IVyxBase>();
  };
  const auto added = [](auto add) {
    return ExpansionOf([add](const CComPtr<IDevice>& board) { return add(board).template As<IVyxBase>(); });
  };
  const struct {
    const char* name;
    std::function<void(Parts&)> command;
    bool marks = true;         // false: nothing saved changed, so nothing is asked
    bool changesFiles = true;  // false: auto-ranging, which may keep the range and may time out
  } cases[] = {
      {"Delete Scan List Item", scanListCommand(explorer::ID_SCANLIST_DELETE_ITEM)},
      {"Delete All", scanListCommand(explorer::ID_SCANLIST_DELETE_ALL)},
      {"Sort", [](Parts& p) {
         // A list out of order first (the first entry deleted and added
         // again at the end), saved as the user would.
         const QString first = p.scanList.item(0, explorer::kColumnName)->text();
         p.scanList.selectRow(0);
         p.scanList.OnCommand(explorer::ID_SCANLIST_DELETE_ITEM);
         p.tree.setCurrentItem(p.tree.findItems(first, Qt::MatchExactly | Qt::MatchRecursive).front());
         ASSERT_TRUE(p.tree.OnCommand(cmd::kAddChannelToScanList));
         ASSERT_EQ(p.scanList.item(4, explorer::kColumnName)->text(), first);
         p.app.OnFileSave();
         ASSERT_FALSE(p.app.m_pCurrentDoc->IsModified());
         p.scanList.OnCommand(explorer::ID_SORT_SCANLIST);
       }},
      {"AutoRange Item", scanListCommand(explorer::ID_AUTORANGE_ITEM), true, false},
      {"channel range, OK", sheetOn(entryItem(4), cmd::kChannelProperties, ChooseNextRange, Ending::Ok)},
      {"channel range, Apply, Cancel",
       sheetOn(entryItem(4), cmd::kChannelProperties, ChooseNextRange, Ending::ApplyThenCancel)},
      {"channel name, OK", sheetOn(entryItem(4), cmd::kChannelProperties, RenameOnLastPage, Ending::Ok)},
      {"Data Store, OK", sheetOn(acquisitionChild(0), cmd::kDataStoreProperties, ClickFirstCheckBox, Ending::Ok)},
      {"Data Store, Apply, Cancel",
       sheetOn(acquisitionChild(0), cmd::kDataStoreProperties, ClickFirstCheckBox, Ending::ApplyThenCancel)},
      {"scan rate, Apply, Cancel",
       sheetOn(acquisitionChild(1), cmd::kRateProperties, TypeRate200, Ending::ApplyThenCancel)},
      {"Delete the third Direct card", deleteExpansion(thirdDirectCard)},
      {"Delete a digital I/O card", deleteExpansion(added([](const CComPtr<IDevice>& board) {
         return explorer::Get<CComPtr<IDigitalIO>>(
             explorer::Get<CComPtr<IDigitalIOs>>(board, &IDevice::get_DigitalIOs), &IDigitalIOs::Add, diotDirectP2,
             dbaP2Address0, CComVariant(0L));
       }))},
      {"Delete an analog output", deleteExpansion(added([](const CComPtr<IDevice>& board) {
         return explorer::Get<CComPtr<IAnalogOutput>>(
             explorer::Get<CComPtr<IAnalogOutputs>>(board, &IDevice::get_AnalogOutputs), &IAnalogOutputs::Add,
             aotDirect, dbcVyxDirectOutput0, CComVariant(0L));
       }))},
      {"Delete a counter", deleteExpansion(added([](const CComPtr<IDevice>& board) {
         return explorer::Get<CComPtr<ICounter>>(explorer::Get<CComPtr<ICounters>>(board, &IDevice::get_Counters),
                                                 &ICounters::Add, dctDirect16bit, dcpCounter0);
       }))},
      {"Delete a timer output", deleteExpansion(added([](const CComPtr<IDevice>& board) {
         return explorer::Get<CComPtr<ITimerOutput>>(
             explorer::Get<CComPtr<ITimerOutputs>>(board, &IDevice::get_TimerOutputs), &ITimerOutputs::Add,
             dttTimerOutput, dtpTimerOutput1);
       }))},
      // Nothing saved changes:
      {"channel range, Cancel", sheetOn(entryItem(4), cmd::kChannelProperties, ChooseNextRange, Ending::Cancel),
       false},
      // The acquisition's name is put after OK only: its Apply writes nothing.
      {"acquisition name, Apply, Cancel",
       sheetOn([](Parts& p) { return p.tree.findItems("Sample", Qt::MatchExactly | Qt::MatchRecursive).front(); },
               cmd::kAcquisitionProperties, RenameOnLastPage, Ending::ApplyThenCancel),
       false},
      {"Delete answered No", deleteExpansion(thirdDirectCard, ui::IDNO), false},
      // The acquisition goes to a file of the user's choice, outside the project.
      {"Export Acquisition", [this](Parts& p) {
         const fs::path exported = projects_ / "exported.xml";
         p.tree.setCurrentItem(p.tree.findItems("Sample", Qt::MatchExactly | Qt::MatchRecursive).front());
         services_.fileDialog->answer = exported.string();
         ASSERT_TRUE(p.tree.OnCommand(cmd::kExportAcquisition));
         services_.fileDialog->answer.reset();
         EXPECT_TRUE(fs::exists(exported));
       }, false},
  };
  int folderNumber = 0;
  for (const auto& c : cases) {
    // A row that changes nothing saved is run once: Exit has nothing to ask.
    for (const int answer : c.marks ? std::vector<int>{ui::IDYES, ui::IDNO} : std::vector<int>{ui::IDNO}) {
      SCOPED_TRACE(std::string(c.name) + (answer == ui::IDYES ? ", Yes" : ", No"));
      const fs::path folder = projects_ / std::to_string(++folderNumber);
      const fs::path project = MakeSample(folder);
      auto app = std::make_unique<explorer::CBriselApp>(explorer::ExplorerViews());
      ASSERT_TRUE(app->InitInstance({project.string(), ""}));
      explorer::CMainFrame& frame = *app->MainFrame();
      auto* tree = frame.findChild<CLeftView*>();
      auto* scanList = frame.findChild<explorer::CBriselView*>();
      ASSERT_TRUE(tree && scanList);
      ASSERT_EQ(scanList->rowCount(), 5);
      ASSERT_FALSE(app->m_pCurrentDoc->IsModified());
      services_.dialogRunner->script = [](QDialog& dialog) {
        if (auto* interval = dialog.findChild<QLineEdit*>()) interval->setText("100");
        dialog.accept();
      };
      Parts parts{*app, *tree, *scanList};
      services_.messageBox->shown.clear();
      c.command(parts);
      // Auto-ranging on a busy host may run out of time and say so; the
      // project counts as changed all the same.
      if (c.changesFiles) {
        EXPECT_TRUE(services_.messageBox->shown.empty()) << services_.messageBox->shown.front().text;
      }
      EXPECT_EQ(app->m_pCurrentDoc->IsModified(), c.marks);
      const std::map<fs::path, std::string> before = FilesOf(folder);
      const fs::file_time_type projectWritten = fs::last_write_time(project);
      services_.messageBox->shown.clear();
      services_.messageBox->answers = {answer};
      ASSERT_TRUE(app->ExitInstance());
      const std::map<fs::path, std::string> after = FilesOf(folder);
      const bool written = fs::last_write_time(project) != projectWritten;
      if (!c.marks) {
        EXPECT_TRUE(services_.messageBox->shown.empty()) << services_.messageBox->shown.front().text;
        EXPECT_TRUE(after == before && !written) << "nothing to save";
        app.reset();
        continue;
      }
      if (services_.messageBox->shown.size() != 1u) {
        ADD_FAILURE() << "the program ended without asking";
        continue;
      }
      EXPECT_EQ(services_.messageBox->shown[0].text, "Save changes to Sample.qvx?");
      if (answer == ui::IDNO) {
        EXPECT_TRUE(after == before && !written) << "No leaves the files";
      } else {
        EXPECT_TRUE(written) << "Yes writes the project";
        // The thermocouple's range may already be the one auto-ranging picks.
        if (c.changesFiles) {
          EXPECT_TRUE(after != before) << "Yes writes the change";
        }
      }
      app.reset();
    }
  }
}

// The sample project run.sh opens, written by brisel_sample: it opens with its
// acquisition ready, and arming it fills the data window with the readings,
// the thermocouple card's two inputs at their 100 and 250 degC.
TEST_F(ExplorerProgramTest, TheSampleProjectOpensReadyAndItsRunFillsTheDataWindow) {
  const fs::path folder = projects_ / "sample";
  const test_support::CommandRun made =
      test_support::RunCommand(std::string(BRISEL_SAMPLE) + " '" + folder.string() + "' 2>&1");
  ASSERT_EQ(made.status, 0) << made.output;
  ui::Profile(explorer::kRegistryKey, explorer::kApplicationName)
      .WriteProfileString("Recent File List", "File1", (folder / "Sample.qvx").string());
  auto app = std::make_unique<explorer::CBriselApp>(explorer::ExplorerViews());
  ASSERT_TRUE(app->InitInstance());
  explorer::CMainFrame& frame = *app->MainFrame();
  frame.resize(1100, 760);
  frame.show();
  auto* scanList = frame.findChild<explorer::CBriselView*>();
  auto* dataView = frame.findChild<explorer::CDataView*>();
  ASSERT_TRUE(scanList && dataView);
  EXPECT_TRUE(services_.messageBox->shown.empty()) << services_.messageBox->shown.front().text;
  QComboBox& box = frame.ToolBar().AcquisitionCombo();
  ASSERT_EQ(box.count(), 1);
  EXPECT_EQ(box.currentText(), "Sample");
  ASSERT_EQ(scanList->rowCount(), 5) << "three direct inputs and two thermocouples";
  QApplication::processEvents();
  EXPECT_TRUE(test_support::SaveScreenshot(frame, Artifact("explorer_sample.png")));

  scanList->OnCommand(explorer::ID_ARM_START_CONDITION);
  ASSERT_TRUE(test_support::WaitUntilServed(
      [&] { return !dataView->Watching() && dataView->Data().rowCount() > 0; }, 20000));
  EXPECT_TRUE(services_.messageBox->shown.empty()) << services_.messageBox->shown.front().text;
  const auto& data = dataView->Data();
  ASSERT_EQ(data.rowCount(), 100);
  ASSERT_EQ(data.columnCount(), 6);
  for (int row = 0; row < data.rowCount(); ++row) {
    for (const auto& [column, celsius] : {std::pair{4, 100.0}, std::pair{5, 250.0}}) {
      const std::string text = data.data(data.index(row, column), Qt::DisplayRole).toString().toStdString();
      ASSERT_NEAR(std::stod(text), celsius, 1.0) << "row " << row << " column " << column;
    }
  }
  QApplication::processEvents();
  EXPECT_TRUE(test_support::SaveScreenshot(frame, Artifact("explorer_sample_run.png")));
  frame.close();
  app.reset();
}

}  // namespace
}  // namespace explorer_test
