// The properties dialog itself on the default simulated machine: its place
// and tab kept per user, its events, the Main Unit tab and the Pxm19 page of
// the board's thermocouple card, stepping, and the one handler boundary.
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>

#include <cmath>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QTreeWidget>

#include "testing/text_fits.h"
#include "grid/grid_control.h"
#include "grid/my_columns.h"

#include "grid/properties/properties_dialog_host.h"
#include "properties_fixture.h"
#include "ui/profile.h"

namespace properties_test {
namespace {

// Drives the properties dialog as a user would and checks three results: what its grids show, what
// the model then holds, and which events came in which order. A test builds its model object
// first, because the dialog reads the model when it loads. OpenDialog then shows and activates a
// ready dialog and records its events; it replaces the former dialog, so an older reference is
// dead afterwards. Settings opens the same per-user values that the fixture empties before each
// test, so values can be planted before opening and read back after closing. Two tests reach the
// dialog through its host and through the grid control instead.
ui::Profile Settings() { return ui::Profile("Quendo", "Lumetra"); }

// Adds nothing to the shared fixture; a class of its own gives these tests their own suite name.
class DialogTest : public PropertiesTest {};

// The settings are shares of the screen in percent: Top and Height of its height, Left and Width
// of its width. They are planted before OpenDialog, since the dialog takes its place from them
// when it opens.
TEST_F(DialogTest, OpensWhereTheSettingsSayAndSavesItsTabOnClosing) {
  ui::Profile settings = Settings();
  for (const auto& [key, value] :
       {std::pair{"Top", "10"}, {"Left", "20"}, {"Width", "30"}, {"Height", "40"}, {"Tab", "2"}})
    ASSERT_TRUE(settings.WriteProfileString("Vastrel", key, value));
  const CComPtr<IInputChannel> channel = AddInput(aitPxm19, dbcVyxChannel15, 3);
  PropertiesDialog& dialog = OpenDialog(channel);
  // Twips, from whole pixels of 15 twips.
  const QRect frame = dialog.geometry();
  // 20 % of the 15360 twips across is 3072 and 10 % of the 11520 down is 1152. Width and height
  // both come to 4608, as 30 % of 15360 and 40 % of 11520. Since 3072 twips are 204.8 pixels, one
  // whole pixel of 15 twips is allowed for rounding.
  EXPECT_NEAR(frame.x() * 15, 3072, 15);
  EXPECT_NEAR(frame.y() * 15, 1152, 15);
  EXPECT_NEAR(frame.width() * 15, 4608, 15);
  EXPECT_NEAR(frame.height() * 15, 4608, 15);
  EXPECT_EQ(dialog.Tabs().currentIndex(), 2);
  // The saved tab is chosen again on every activation.
  dialog.Tabs().setCurrentIndex(1);
  dialog.Activate();
  EXPECT_EQ(dialog.Tabs().currentIndex(), 2);
  dialog.Tabs().setCurrentIndex(1);
  // Tab 1 is current at this moment, so a 1 replaces the 2 planted above. The second close must
  // add nothing: one close event is expected for both calls.
  dialog.close();
  dialog.close();
  EXPECT_EQ(events_, std::vector<std::string>{"close"});
  // After closing, Ready is false and Cancel is true, although no button was pressed.
  EXPECT_FALSE(dialog.Ready());
  EXPECT_TRUE(dialog.Cancel());
  EXPECT_EQ(settings.GetProfileString("Vastrel", "Tab", ""), "1");
  // One pixel is 15 / 15360, about 0.1 % of the width, so the saved share may miss 20 by the
  // rounding to whole pixels: 204 pixels of 1024 give 19.92.
  EXPECT_NEAR(std::stof(settings.GetProfileString("Vastrel", "Left", "")), 20, 0.2);
}

// The fixture has removed the five saved values, so the dialog has to fall back on its own size,
// the middle of the screen and tab 0.
TEST_F(DialogTest, WithoutSettingsItOpensCentredOnTheChannelTab) {
  CComPtr<IOutputChannels> channels;
  // The card's pointer lives just to the end of this statement; the collection is held by a
  // reference of its own, and the test goes on with that.
  ASSERT_EQ(AddOutput(aotPxm2, dbcVyxChannel0)->get_Channels(&channels), S_OK);
  CComPtr<IOutputChannel> channel;
  ASSERT_EQ(channels->get_Item(1, &channel), S_OK);
  PropertiesDialog& dialog = OpenDialog(channel);
  const QRect frame = dialog.geometry();
  // The free space is halved: a frame 4800 twips wide would start at (15360 - 4800) / 2 = 5280. No
  // size is laid down here, so it is read from the frame itself.
  EXPECT_NEAR(frame.x() * 15, (15360 - frame.width() * 15) / 2, 15);
  EXPECT_NEAR(frame.y() * 15, (11520 - frame.height() * 15) / 2, 15);
  EXPECT_EQ(dialog.Tabs().currentIndex(), 0);
  EXPECT_EQ(dialog.StatusBar(kChannelTab).text().toStdString(), "Extended Properties");
  // The clock runs while there is no help text to show; here the status bar has one, so it stands
  // still.
  EXPECT_FALSE(dialog.ClockRunning());
}

TEST_F(DialogTest, OnlyTheKindsItCanShowMakeItReady) {
  // The board is a kind without a page, so the dialog is not ready and OpenDialog leaves it
  // hidden; the picture records this empty state.
  PropertiesDialog& dialog = OpenDialog(board_);
  EXPECT_FALSE(dialog.Ready());
  test_support::SaveScreenshot(dialog, Artifact("properties_empty.png"));
  test_support::ExpectTextFits(dialog, QStringLiteral("properties_empty"));
  const CComPtr<IInputChannel> channel = AddInput(aitPxm19, dbcVyxChannel15, 1);
  // The same dialog becomes ready as soon as it is given a kind it can show; it need not be built
  // anew.
  dialog.LoadObject(channel);
  EXPECT_TRUE(dialog.Ready());
  dialog.LoadObject(nullptr);  // not a model object: nothing changes
  EXPECT_TRUE(dialog.Ready());
  // CurrentObject is held as the base interface, so the channel is cast to that before the
  // addresses are compared.
  EXPECT_EQ(dialog.CurrentObject(), static_cast<IVyxBase*>(channel.Get()));
}

TEST_F(DialogTest, APxm19ChannelShowsItsCardAndTheMainUnit) {
  const CComPtr<IInputChannel> channel = AddInput(aitPxm19, dbcVyxChannel15, 3);
  CComPtr<IVyxBase> card;
  ASSERT_EQ(channel->get_Parent(&card), S_OK);
  // The page reads the model when it loads, so this has to come before OpenDialog for the row to
  // show Shorted Channel.
  ASSERT_EQ(card.As<IPxm19>()->put_Compensation(ctShortedChannel), S_OK);
  PropertiesDialog& dialog = OpenDialog(channel);
  EXPECT_EQ(dialog.windowTitle().toStdString(), NameOf(card) + " Channel 3");
  EXPECT_EQ(NameOf(card), "Pxm19");
  EXPECT_FALSE(dialog.Tabs().isTabEnabled(kChannelTab));
  EXPECT_EQ(Rows(kExpansionTab, 4), (std::vector<ShownRow>{{"Type", "Pxm19 TC"},
                                                            {"Compensation Type", "Shorted Channel"},
                                                            {"Base Address", "Channel 15"},
                                                            {"Secondary Address", "Position 0"}}));
  // A list is one text with tabs between its items. Its items count from zero while grid rows
  // count from one, so the 2 below is the third item, Shorted Channel.
  EXPECT_EQ(Items(kExpansionTab, 2), "Cal File\tNone\tShorted Channel");
  EXPECT_EQ(Selected(kExpansionTab, 2), 2);
  // Row 5 lies below the four filled rows and must not take input.
  EXPECT_FALSE(Editable(kExpansionTab, 5));
  LONG buffer = 0;
  // The size is read from the board and not written into the test, so the Buffer row is checked
  // against the model whatever the default is.
  ASSERT_EQ(board_->get_BufferSize(&buffer), S_OK);
  const std::vector<ShownRow> mainUnit = Rows(kMainUnitTab, 8);
  // The driver buffer's value, row 6 and so mainUnit[5], is compared with itself: for that row the
  // label alone is checked. Row 8 is the first empty one.
  EXPECT_EQ(mainUnit, (std::vector<ShownRow>{{"Type", "Ostrane/2000"},
                                             {"Lock Device", "NO"},
                                             {"Auto Size Buffers", "YES"},
                                             {"Buffer", std::to_string(buffer)},
                                             {"Device Buffer", "-1"},
                                             {"Driver Buffer", mainUnit[5].value},
                                             {"Clock Source", "Internal"},
                                             {"", ""}}));
  const char* helps[] = {"Main hardware",   "Lock device to prevent sharing", "Set NO to change buffer size",
                         "PC buffer size",  "Device buffer size",             "Driver buffer size",
                         "Clock Source "};
  // Rows count from one and the array from zero, so row 7 takes helps[6], whose trailing blank is
  // part of the expected text.
  for (int row = 1; row <= 7; ++row) EXPECT_EQ(Help(kMainUnitTab, row), helps[row - 1]) << row;
  EXPECT_FALSE(dialog.ClockRunning());
  Help(kMainUnitTab, 9);  // no help text there: the clock runs
  EXPECT_TRUE(dialog.ClockRunning());
  EXPECT_EQ(Help(kExpansionTab, 2), "Select Compensation Type");
  // A click on a row that has a help text stops the clock again.
  EXPECT_FALSE(dialog.ClockRunning());
  EXPECT_FALSE(Editable(kMainUnitTab, 8));
  // Loading the page, reading it and clicking its rows raise no event; events are left to Apply,
  // failures and closing.
  EXPECT_TRUE(events_.empty());
  EXPECT_FALSE(dialog.ApplyAll().isVisible());
  EXPECT_FALSE(dialog.ButtonAt(PropertiesDialog::kNext).isVisible());
  // Each page has to be the current tab when its picture is taken and its texts are measured.
  for (int tab : {kExpansionTab, kMainUnitTab}) {
    dialog.Tabs().setCurrentIndex(tab);
    const QString name = QStringLiteral("properties_pxm19_tab%1").arg(tab);
    test_support::SaveScreenshot(dialog, Artifact(qPrintable(name + QStringLiteral(".png"))));
    test_support::ExpectTextFits(dialog, name);
  }
}

// Apply goes on after a refused value: the buffer size of 0 is turned down, yet the clock source
// from a later row still reaches the board, and the afterAI and apply events follow the error.
TEST_F(DialogTest, ApplyWritesTheMainUnitInOrderAndReportsTheRefusedBuffer) {
  const CComPtr<IInputChannel> channel = AddInput(aitPxm19, dbcVyxChannel15, 3);
  LONG bufferBefore = 0;
  ASSERT_EQ(board_->get_BufferSize(&bufferBefore), S_OK);
  PropertiesDialog& dialog = OpenDialog(channel);
  // Items count from zero, so 1 is NO, the second choice. This row's help text names NO as the
  // condition for changing the buffer size, which is why it is chosen along with the new size.
  Choose(kMainUnitTab, 3, 1);   // Auto Size Buffers: NO
  Type(kMainUnitTab, 4, "0");   // Buffer
  Choose(kMainUnitTab, 7, 1);   // Clock Source: External
  dialog.PressButton(PropertiesDialog::kApplyChanges);
  ASSERT_EQ(events_.size(), 3u);
  // rfind with position 0 looks at the start of the text alone, so this checks the prefix and
  // leaves the wording of the message open.
  EXPECT_EQ(events_[0].rfind("error: ", 0), 0u);
  EXPECT_EQ(events_[1], "afterAI 3");
  EXPECT_EQ(events_[2], "apply");
  // This value and the clock below start as the opposite of what is expected, so a getter that
  // wrote nothing would be noticed.
  VARIANT_BOOL autoSize = VARIANT_TRUE;
  ASSERT_EQ(board_->get_AutoSizeBuffers(&autoSize), S_OK);
  EXPECT_EQ(autoSize, VARIANT_FALSE);
  LONG buffer = 0;
  ASSERT_EQ(board_->get_BufferSize(&buffer), S_OK);
  EXPECT_EQ(buffer, bufferBefore);
  DeviceClockSource clock = dcsInternal;
  ASSERT_EQ(board_->get_ClockSource(&clock), S_OK);
  EXPECT_EQ(clock, dcsExternal);
  // The page shows the model again.
  EXPECT_EQ(Rows(kMainUnitTab, 7)[2].value, "NO");
  EXPECT_EQ(Rows(kMainUnitTab, 7)[3].value, std::to_string(bufferBefore));
  EXPECT_EQ(Rows(kMainUnitTab, 7)[6].value, "External");
  // The cursor must be the normal one again even though one of the writes failed.
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// The walk starts at channel 2 of four. The first step back reaches 1 and the second stays there;
// three steps forward reach 4 and one more stays there.
TEST_F(DialogTest, SteppingMovesThroughTheCardsChannelsAndStopsAtItsEnds) {
  const CComPtr<IAnalogOutput> card = AddOutput(aotPxm2, dbcVyxChannel0);
  CComPtr<IOutputChannels> channels;
  ASSERT_EQ(card->get_Channels(&channels), S_OK);
  CComPtr<IOutputChannel> second;
  ASSERT_EQ(channels->get_Item(2, &second), S_OK);
  PropertiesDialog& dialog = OpenDialog(second);
  // The stepping button is shown for a channel of this card, while the Pxm19 page above keeps it
  // hidden.
  EXPECT_TRUE(dialog.ButtonAt(PropertiesDialog::kNext).isVisible());
  const std::string card_name = NameOf(card);
  const struct {
    int button;
    const char* title;
  } steps[] = {{PropertiesDialog::kPrevious, " Channel 1"}, {PropertiesDialog::kPrevious, " Channel 1"},
               {PropertiesDialog::kNext, " Channel 2"},     {PropertiesDialog::kNext, " Channel 3"},
               {PropertiesDialog::kNext, " Channel 4"},     {PropertiesDialog::kNext, " Channel 4"}};
  for (const auto& step : steps) {
    dialog.PressButton(step.button);
    EXPECT_EQ(dialog.windowTitle().toStdString(), card_name + step.title);
  }
  // Stepping loads another channel without raising an event, and a step beyond either end is not
  // reported as an error.
  EXPECT_TRUE(events_.empty());
}

// A page that fails while it loads reports once through the error event;
// the cursor is the default one again and the dialog stays open.
TEST_F(DialogTest, AFailingLoadEndsAtTheBoundary) {
  CComPtr<IDevice> unit;
  ASSERT_EQ(devices_->Add(dtPelmora100, Missing(), &unit), S_OK);
  CComPtr<IDigitalIOs> cards;
  ASSERT_EQ(unit->get_DigitalIOs(&cards), S_OK);
  CComPtr<IDigitalIO> p3;
  ASSERT_EQ(cards->Add(diotDirectP3, dbaP3Address0, CComVariant(0L), &p3), S_OK);
  CComPtr<IPorts> ports;
  ASSERT_EQ(p3->get_Ports(&ports), S_OK);
  CComPtr<IPort> port;
  ASSERT_EQ(ports->get_Item(1, &port), S_OK);
  PropertiesDialog& dialog = OpenDialog(port);
  // OpenDialog loads, shows and activates, and the failure must be reported once for all of that
  // together.
  ASSERT_EQ(events_.size(), 1u);
  EXPECT_EQ(events_[0], "error: The P3 port of this device does not support asynchronous calls, only synchronous input.");
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  EXPECT_TRUE(dialog.Ready());
  // The first row is still there, so the failure does not leave the page empty.
  EXPECT_EQ(Rows(kChannelTab, 1)[0].label, "Mode");
}

// The option rows follow the interfaces a unit answers: a unit without a
// divisor shows the row as not applicable, and no open raises an error.
TEST_F(DialogTest, TremoluxUnitsShowTheirOptionRowsAndTheirDirectChannels) {
  const struct {
    DeviceType type;
    const char* divisor;
  } units[] = {{dtTremolux516A, "1"}, {dtTremolux512, "N/A"}, {dtTremolux512H, "N/A"}};
  for (const auto& unit : units) {
    CComPtr<IDevice> device;
    ASSERT_EQ(devices_->Add(unit.type, Missing(), &device), S_OK) << unit.type;
    CComPtr<IAnalogInputs> inputs;
    ASSERT_EQ(device->get_AnalogInputs(&inputs), S_OK);
    CComPtr<IAnalogInput> direct;
    // The result is kept and the count read before the assertion, so a refused card is reported
    // together with the number of inputs the unit has.
    const HRESULT added = inputs->Add(aitDirect, dbcTremoluxChannel1, CComVariant(0L), &direct);
    LONG count = 0;
    inputs->get_Count(&count);
    ASSERT_EQ(added, S_OK) << unit.type << " inputs " << count;
    CComPtr<IInputChannels> channels;
    ASSERT_EQ(direct->get_Channels(&channels), S_OK);
    CComPtr<IInputChannel> channel;
    ASSERT_EQ(channels->get_Item(1, &channel), S_OK);
    // events_ outlives the dialogs, and the first round leaves three events from its Apply;
    // without this the next round would fail on them.
    events_.clear();
    PropertiesDialog& dialog = OpenDialog(channel);
    EXPECT_EQ(dialog.windowTitle().toStdString(), "Tremolux Direct Channel");
    const std::vector<ShownRow> rows = Rows(kMainUnitTab, 10);
    // Places in the vector are one less than grid rows: rows[7] is row 8, the same row that Items
    // and Choose address as 8 below.
    EXPECT_EQ(rows[7].label, "Option Card") << unit.type;
    EXPECT_EQ(rows[8], (ShownRow{"Ext.Clock Divisor", unit.divisor})) << unit.type;
    EXPECT_EQ(rows[9].label, "Read Cal. File");
    EXPECT_EQ(Items(kMainUnitTab, 8), "None\tPGA\tTqm11\tTqm12\tTqm13");
    EXPECT_EQ(Rows(kExpansionTab, 3), (std::vector<ShownRow>{{"Type", "DIRECT"}, {"Base Address", "Channel 1"},
                                                            {"Secondary Address", "n/a"}}));
    EXPECT_EQ(events_, std::vector<std::string>{}) << unit.type;
    if (unit.type == dtTremolux516A) {
      dialog.Tabs().setCurrentIndex(kMainUnitTab);
      test_support::SaveScreenshot(dialog, Artifact("properties_tremolux_main_unit.png"));
      test_support::ExpectTextFits(dialog, QStringLiteral("properties_tremolux_main_unit"));
      // "None" is refused by this unit: the divisor typed after it is not written.
      Choose(kMainUnitTab, 8, 0);
      Type(kMainUnitTab, 9, "7");
      dialog.PressButton(PropertiesDialog::kApplyChanges);
      // Three events come, as on the board. There the clock source was still written after a
      // refused value; here the refusal in row 8 also holds back row 9, so the divisor stays 1 and
      // does not become 7.
      ASSERT_EQ(events_.size(), 3u);
      EXPECT_EQ(events_[1], "afterAI 1");
      LONG divisor = 0;
      ASSERT_EQ(device.As<ITremolux516A>()->get_ExternalClockDivisor(&divisor), S_OK);
      EXPECT_EQ(divisor, 1);
    }
    // Dropped before this round's pointers go out of scope, so the dialog does not outlast the
    // test's own hold on the unit.
    dialog_.reset();
  }
}

// The grid control reaches the dialog through its host: a ready dialog for
// the kinds it shows, its events passed on, a failure's error left current.
TEST_F(DialogTest, TheGridControlsHostGivesADialogAndPassesItsEvents) {
  lumetra::PropertiesDialogHost host;
  // The callbacks write here by reference, so the list is declared ahead of the hosted dialog and
  // outlives it.
  std::vector<std::string> seen;
  lumetra::PropertyDialog::Events events;
  events.apply = [&] { seen.push_back("apply"); };
  events.close = [&] { seen.push_back("close"); };
  events.error = [&](IErrorInfo* info) {
    CComPtr<IErrorInfo> current;
    // GetErrorInfo takes the error off the thread, so it can be fetched once per failure. The
    // description is then read from the object that was passed in.
    EXPECT_EQ(GetErrorInfo(0, &current), S_OK);
    EXPECT_EQ(current.Get(), info);
    CComBSTR description;
    info->GetDescription(&description);
    seen.push_back("error: " + description.ToUtf8());
  };
  const std::unique_ptr<lumetra::PropertyDialog> hosted = host.Create(events);
  // The hosted dialog is not ready for the board either, and becomes ready with the configuration
  // that follows.
  hosted->LoadObject(board_);
  EXPECT_FALSE(hosted->Ready());
  CComPtr<IConfig> config;
  ASSERT_EQ(acq_->get_Config(&config), S_OK);
  hosted->LoadObject(config);
  ASSERT_TRUE(hosted->Ready());
  hosted->ShowModeless();
  // The host hands out an interface, so the window behind it is looked up among the visible
  // top-level widgets. The pointer is borrowed; hosted stays the owner.
  PropertiesDialog* shown = nullptr;
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (auto* dialog = qobject_cast<PropertiesDialog*>(widget); dialog && dialog->isVisible()) shown = dialog;
  }
  ASSERT_NE(shown, nullptr);
  shown->Activate();
  Spreadsheet& grid = shown->Grid(kChannelTab);
  // SetText writes to the designated cell, so column and row are set first; column 2 holds the
  // values.
  grid.SetDesignatedColumn(2);
  grid.SetDesignatedRow(4);
  grid.SetText(QStringLiteral("-1"));
  shown->PressButton(PropertiesDialog::kApplyChanges);
  shown->close();
  // The negative number is refused, and apply still follows the error before close ends the
  // sequence.
  EXPECT_EQ(seen, (std::vector<std::string>{"error: Numbers of scans must be >= 0.", "apply", "close"}));
}

// Esc closes the dialog the way its close box does: the place and tab are
// saved and the close event raised, once.
TEST_F(DialogTest, EscRunsTheCloseStepOnce) {
  const CComPtr<IInputChannel> channel = AddInput(aitPxm19, dbcVyxChannel15, 3);
  PropertiesDialog& dialog = OpenDialog(channel);
  dialog.Tabs().setCurrentIndex(kMainUnitTab);
  QTest::keyClick(&dialog, Qt::Key_Escape);
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(events_, std::vector<std::string>{"close"});
  EXPECT_TRUE(dialog.Cancel());
  ui::Profile settings = Settings();
  EXPECT_EQ(settings.GetProfileString("Vastrel", "Tab", ""), "2");
  // The fixture removed this value before the test, so a text found here was written by the
  // closing.
  EXPECT_NE(settings.GetProfileString("Vastrel", "Top", ""), "");
  dialog.close();
  EXPECT_EQ(events_, std::vector<std::string>{"close"});
}

// The place the user left the dialog in is where it opens again, however
// often it is opened and closed.
TEST_F(DialogTest, ItsPlaceReadsBackOverTenOpenings) {
  const CComPtr<IInputChannel> channel = AddInput(aitPxm19, dbcVyxChannel15, 3);
  PropertiesDialog& first = OpenDialog(channel);
  // The screen of 15360 by 11520 twips is 1024 by 768 pixels. 360 / 768 is 46.875 % and 320 / 1024
  // is 31.25 %, with nothing left to round, so the checks below can ask for equality without a
  // tolerance.
  first.setGeometry(QRect(200, 150, 320, 360));  // shares of the screen that floats hold exactly
  // Kept as a copy, because the next OpenDialog destroys the dialog that first refers to.
  const QRect placed = first.geometry();
  first.close();
  ui::Profile settings = Settings();
  const std::string height = settings.GetProfileString("Vastrel", "Height", "");
  EXPECT_EQ(height, "46.875");
  // Each round reads what the one before it saved, so even a small loss per round would add up and
  // show.
  for (int cycle = 0; cycle < 10; ++cycle) {
    PropertiesDialog& dialog = OpenDialog(channel);
    EXPECT_EQ(dialog.geometry(), placed) << cycle;
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_EQ(settings.GetProfileString("Vastrel", "Height", ""), height) << cycle;
  }
}

// The calibration file is looked for beside the widget's own library, not
// beside the program (which this test's build keeps in a folder of its own).
TEST_F(DialogTest, TheCalibrationFileIsLookedForBesideTheWidget) {
  // Folders are compared as canonical paths, so that links or relative parts do not make one
  // folder look like two.
  const std::string widgetFolder = QFileInfo(QStringLiteral(LUMETRA_GRID_FILE)).dir().canonicalPath().toStdString();
  // If both were the same folder, the test could not tell which of them was searched, so it stops
  // here.
  ASSERT_NE(QDir(QCoreApplication::applicationDirPath()).canonicalPath().toStdString(), widgetFolder);
  CComPtr<IDevice> device;
  ASSERT_EQ(devices_->Add(dtTremolux516A, Missing(), &device), S_OK);
  CComPtr<IAnalogInputs> inputs;
  ASSERT_EQ(device->get_AnalogInputs(&inputs), S_OK);
  CComPtr<IAnalogInput> direct;
  ASSERT_EQ(inputs->Add(aitDirect, dbcTremoluxChannel1, CComVariant(0L), &direct), S_OK);
  CComPtr<IInputChannels> channels;
  ASSERT_EQ(direct->get_Channels(&channels), S_OK);
  CComPtr<IInputChannel> channel;
  ASSERT_EQ(channels->get_Item(1, &channel), S_OK);
  PropertiesDialog& dialog = OpenDialog(channel);
  dialog.Tabs().setCurrentIndex(kMainUnitTab);
  // Column 1 of row 10 is the Read Cal. File button; emitting the grid's signal stands in for the
  // click.
  emit dialog.Grid(kMainUnitTab).ButtonClicked(1, 10, 0);
  ASSERT_EQ(services_.fileDialog->asked.size(), 1u);
  const QFileInfo asked(QString::fromStdString(services_.fileDialog->asked[0].fileName));
  EXPECT_EQ(asked.fileName().toStdString(), "Tqm16.Cal");
  EXPECT_EQ(asked.dir().canonicalPath().toStdString(), widgetFolder);
}

// The grid control opens its own dialog: modal from "More" and from
// ShowProperties, modeless from the tree; every way of closing it, also
// opening the next one over a modeless dialog, runs its close step.
TEST_F(DialogTest, TheControlOpensItsOwnDialogFromMoreAndTheTree) {
  AddInput(aitPxm19, dbcVyxChannel15, 3);
  lumetra::GridControl control;
  ASSERT_TRUE(control.Acquisition(acq_.Get()));
  control.show();
  QSignalSpy closed(&control, &lumetra::GridControl::OnPropertiesClose);
  std::vector<IVyxBase*> shown;
  // The script plays the user in a modal dialog: it notes the object shown and presses Esc. A
  // failed assertion in it leaves the script, not the test.
  services_.dialogRunner->script = [&](QDialog& dialog) {
    auto* properties = qobject_cast<PropertiesDialog*>(&dialog);
    ASSERT_NE(properties, nullptr);
    shown.push_back(properties->CurrentObject());
    QTest::keyClick(&dialog, Qt::Key_Escape);
  };
  control.ShowProperties(1);
  EXPECT_EQ(closed.count(), 1);
  QTableView& view = control.Sheet().View();
  constexpr int kMore = lumetra::ColumnOf(lumetra::MyColumns::More_Button);
  // The view's model counts from zero and the sheet from one, so index 1 is sheet row 2 and the
  // column is kMore - 1. The signal below names the same cell in the sheet's numbers.
  view.setCurrentIndex(view.model()->index(1, kMore - 1));
  emit control.Sheet().ButtonClicked(kMore, 2, 0);
  EXPECT_EQ(closed.count(), 2);
  // Row 1 came from ShowProperties and row 2 from the button, in that order; the addresses show
  // that each dialog got its own row's object.
  EXPECT_EQ(shown, (std::vector<IVyxBase*>{control.GetRowObj(1).Get(), control.GetRowObj(2).Get()}));

  QTreeWidget& tree = control.Tree();
  QTreeWidgetItem* root = tree.topLevelItem(0);
  ASSERT_EQ(root->childCount(), 2);
  // The recorded menu answers with this command, and it is set once for both context menu requests
  // below.
  services_.popupMenu->command = 1;  // "Properties"
  tree.setCurrentItem(root->child(0));  // the configuration
  emit tree.customContextMenuRequested(QPoint(5, 5));
  PropertiesDialog* modeless = nullptr;
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (auto* dialog = qobject_cast<PropertiesDialog*>(widget); dialog && dialog->isVisible()) modeless = dialog;
  }
  ASSERT_NE(modeless, nullptr);
  // Still 2: the dialog opened from the tree stays open after the request returns, while the modal
  // ones were closed by then.
  EXPECT_EQ(closed.count(), 2);
  tree.setCurrentItem(root->child(1));  // the devices: no page of their own
  emit tree.customContextMenuRequested(QPoint(5, 5));
  // Asking for the devices closes the modeless dialog first, although the request itself ends in a
  // message.
  EXPECT_EQ(closed.count(), 3);
  ASSERT_FALSE(services_.messageBox->shown.empty());
  EXPECT_EQ(services_.messageBox->shown.back().text, "No Properties available at this level...");
}

}  // namespace
}  // namespace properties_test
