// The configuration tree on the real model and the default simulated
// machine: the items and pictures it builds, the commands that add and
// delete acquisitions, devices and expansion objects, the scan list, the
// context menus, help, and how failures of the model are shown.
#include <QKeyEvent>

#include <fstream>
#include <map>
#include <set>

#include "quendo/analog_io.h"
#include "quendo/counters_timers.h"
#include "quendo/data_store.h"
#include "tree_fixture.h"
#include "testing/text_fits.h"

namespace tree_test {
namespace {

using explorer::HINT_READINGS_OFF;
using explorer::HINT_READINGS_ON;
using explorer::HINT_SCANLIST_CHANGED;
using explorer::CountOf;
using explorer::Get;
using explorer::ItemOf;
using explorer::tree::SheetPage;

// Collection items under a device, in their order, with their pictures.
const std::vector<int> kDeviceCollectionImages{13, 19, 18, 15, 16};

// The tests below reach items by position, so they depend on the order in which the view builds
// its children. Acquisitions sit directly under the root, and an acquisition's children are 0 data
// store, 1 configuration, 2 starts, 3 stops and 4 devices. A new child in between would shift what
// these helpers return.
class TreeViewTest : public TreeTest {
 protected:
  // Yields null when there is no child at that position or it is of another class. The item is
  // looked up afresh on each call, so after a deletion AcqItem(0) is whatever now stands first.
  ConfigItem* AcqItem(int position = 0) const { return dynamic_cast<ConfigItem*>(view_->RootItem()->child(position)); }
  static ConfigItem* DevicesItem(QTreeWidgetItem* acqItem) { return dynamic_cast<ConfigItem*>(acqItem->child(4)); }
  static ConfigItem* At(QTreeWidgetItem* parent, int position) {
    return dynamic_cast<ConfigItem*>(parent->child(position));
  }

  // Asks the item's object for its device interface. The result tests as false when the item holds
  // no device, which the placeholder test relies on.
  CComPtr<IDevice> DeviceOf(ConfigItem* item) const { return item->object.As<IDevice>(); }

  // An expansion object added through its command on the device's
  // collection item (position 0 analog inputs ... 4 timer outputs).
  ConfigItem* AddExpansionByCommand(ConfigItem* deviceItem, int collection, UINT command, ExpansionLocation place) {
    // The location dialog's answer has to be in place and the collection item selected before the
    // command runs, because the command takes both from there. The checks are EXPECT and not
    // ASSERT, since an ASSERT cannot be used in a function that returns a value. Callers get null
    // when nothing was added and stop on it themselves.
    ConfigItem* collectionItem = At(deviceItem, collection);
    dialogs_.location = place;
    view_->setCurrentItem(collectionItem);
    // The old count is also the index of the new child: with no children before, the added item is
    // expected at 0, with two at 2. This holds as long as the view appends expansions at the end.
    const int before = collectionItem->childCount();
    EXPECT_TRUE(view_->OnCommand(command));
    EXPECT_EQ(collectionItem->childCount(), before + 1);
    return collectionItem->childCount() > before ? At(collectionItem, before) : nullptr;
  }
  // Ready answers of the location dialog: how it was closed, then the values that say where the
  // object goes. IDOK as the first value makes the command carry on and add the object.
  static constexpr ExpansionLocation kDirectInput0{ui::IDOK, aitDirect, dbcVyxChannel0, 0};
  static constexpr ExpansionLocation kCounter0{ui::IDOK, dctDirect16bit, dcpCounter0, 0};
};

// Expected texts are read from the model's own objects and not written out, so the test follows
// the model's naming. Pictures are checked as plain indexes into the view's image list.
TEST_F(TreeViewTest, ShowsAProjectOfTwoDevicesWithTheItemsAndPicturesOfTheModel) {
  StartProject();
  // The picture numbers checked below are indexes into this list, so its size comes first. With 25
  // images the valid indexes are 0 to 24, and the highest one expected here is 22.
  ASSERT_EQ(view_->Images()->Count(), 25);
  const CComPtr<IAcq> acq = CurrentAcq();
  ASSERT_TRUE(acq);
  EXPECT_EQ(view_->RootItem()->text(0).toStdString(), Name(view_->System()));
  EXPECT_EQ(view_->RootItem()->Image(), 0);
  ConfigItem* acqItem = AcqItem();
  EXPECT_EQ(acqItem->text(0).toStdString(), Name(acq));
  EXPECT_EQ(acqItem->Image(), 1);
  // This order is what DevicesItem and the At(acqItem, n) calls in the other tests build on: the
  // devices collection comes last, at position 4.
  EXPECT_EQ(ChildTexts(acqItem),
            (std::vector<std::string>{Name(Get<CComPtr<IDataStore>>(acq, &IAcq::get_DataStore)),
                                      Name(Get<CComPtr<IConfig>>(acq, &IAcq::get_Config)),
                                      Name(Get<CComPtr<IStarts>>(acq, &IAcq::get_Starts)),
                                      Name(Get<CComPtr<IStops>>(acq, &IAcq::get_Stops)),
                                      Name(Get<CComPtr<IDevices>>(acq, &IAcq::get_Devices))}));
  EXPECT_EQ(ChildImages(acqItem), (std::vector<int>{11, 11, 22, 21, 11}));
  EXPECT_EQ(At(acqItem, 0)->SelectedImage(), 12) << "a collection's folder opens when selected";
  EXPECT_TRUE(acqItem->isExpanded());

  ConfigItem* devicesItem = DevicesItem(acqItem);
  ConfigItem* board = AddDeviceByCommand(devicesItem, dtOstrane2000);
  ConfigItem* unit = AddDeviceByCommand(devicesItem, dtPelmora2000);
  ASSERT_TRUE(board && unit);
  // Both runs of the dialog must have been given the acquisition that owns the chosen Devices
  // item. The pointers are compared raw, which works because acq keeps the object alive for the
  // whole test.
  EXPECT_EQ(dialogs_.systemDeviceRuns, (std::vector<IAcq*>{acq.Get(), acq.Get()}));
  // Picture 20 belongs to the dtOstrane2000 board, as the reload test also expects, and 4 to the
  // dtPelmora2000 unit.
  EXPECT_EQ(ChildImages(devicesItem), (std::vector<int>{20, 4}));
  EXPECT_EQ(board->text(0).toStdString(), Name(DeviceOf(board)));
  EXPECT_EQ(unit->text(0).toStdString(), Name(DeviceOf(unit)));
  EXPECT_EQ(CountOf(Get<CComPtr<IDevices>>(acq, &IAcq::get_Devices)), 2) << "the devices are the model's";
  // Two different kinds of hardware must give the same five collections with the same pictures, so
  // the loop compares both with one list.
  for (ConfigItem* device : {board, unit}) {
    const CComPtr<IDevice> model = DeviceOf(device);
    EXPECT_EQ(ChildTexts(device),
              (std::vector<std::string>{Name(Get<CComPtr<IAnalogInputs>>(model, &IDevice::get_AnalogInputs)),
                                        Name(Get<CComPtr<IAnalogOutputs>>(model, &IDevice::get_AnalogOutputs)),
                                        Name(Get<CComPtr<IDigitalIOs>>(model, &IDevice::get_DigitalIOs)),
                                        Name(Get<CComPtr<ICounters>>(model, &IDevice::get_Counters)),
                                        Name(Get<CComPtr<ITimerOutputs>>(model, &IDevice::get_TimerOutputs))}));
    EXPECT_EQ(ChildImages(device), kDeviceCollectionImages);
    EXPECT_TRUE(device->isExpanded());
  }
  EXPECT_TRUE(devicesItem->isExpanded());
  EXPECT_TRUE(link_.modified);

  // A direct input stays collapsed with its channels; a counter shows its
  // channels under an item without object.
  ConfigItem* input = AddExpansionByCommand(board, 0, 32782, kDirectInput0);
  ASSERT_TRUE(input);
  EXPECT_EQ(input->Image(), 17);
  EXPECT_FALSE(input->isExpanded());
  ConfigItem* channels = At(input, 0);
  EXPECT_EQ(channels->Image(), 11);
  EXPECT_EQ(ChildImages(channels), std::vector<int>{13});
  ConfigItem* counter = AddExpansionByCommand(board, 3, 32814, kCounter0);
  ASSERT_TRUE(counter);
  EXPECT_FALSE(At(counter, 0)->object) << "the counter-channels item holds no object";
  EXPECT_EQ(ChildImages(At(counter, 0)), std::vector<int>{15});
  // The counter-channels item has no object to ask for its name, so the expected text comes from
  // the counter held by its parent.
  EXPECT_EQ(At(counter, 0)->text(0).toStdString(),
            Name(Get<CComPtr<ICounterChannels>>(counter->object.As<ICounter>(), &ICounter::get_Channels)));

  // A new input comes collapsed, so it and its channels are opened by hand to bring the deepest
  // level into the picture. The view is shown before the picture is taken and its texts are
  // measured.
  view_->expandItem(input);
  view_->expandItem(channels);
  view_->setCurrentItem(unit);
  view_->show();
  ASSERT_TRUE(test_support::SaveScreenshot(*view_, QUENDO_ARTIFACTS_DIR "/explorer_tree.png"));
  test_support::ExpectTextFits(*view_, QStringLiteral("explorer_tree.png"));
}

// A device type the view has no picture for must still appear and stay usable: it gets a fixed
// text and the folder pictures, but keeps its device object and its collections.
TEST_F(TreeViewTest, ADeviceWithoutAPictureIsPlacedAlphabeticallyAsUnknownHardware) {
  StartProject();
  ConfigItem* devicesItem = DevicesItem(AcqItem());
  ConfigItem* board = AddDeviceByCommand(devicesItem, dtOstrane2000);
  ASSERT_TRUE(board);
  // Changes the text of the tree item, not the name in the model. "Zeta board" sorts after
  // "UNKNOWN HARDWARE TYPE", so alphabetical placing puts the later device first, while plain
  // appending would leave it second and fail the check.
  board->setText(0, "Zeta board");
  ConfigItem* unknown = AddDeviceByCommand(devicesItem, dtPelmora2003);
  ASSERT_TRUE(unknown);
  EXPECT_EQ(ChildTexts(devicesItem), (std::vector<std::string>{"UNKNOWN HARDWARE TYPE", "Zeta board"}));
  ConfigItem* placeholder = At(devicesItem, 0);
  // The pair 11 and 12 is the one that collection folders use for closed and selected.
  EXPECT_EQ(placeholder->Image(), 11);
  EXPECT_EQ(placeholder->SelectedImage(), 12);
  EXPECT_TRUE(DeviceOf(placeholder)) << "the placeholder holds its device";
  EXPECT_EQ(ChildImages(placeholder), kDeviceCollectionImages) << "its collections are still shown";
}

// Saves two acquisitions, destroys the view and builds a new one on the same document, box and
// link. That shows that the tree can be restored from the document's file list alone, and that one
// bad entry does not stop the rest.
TEST_F(TreeViewTest, LoadsTheListedAcquisitionFilesAndSkipsOneThatCannotBeRead) {
  StartProject();
  ASSERT_TRUE(AddDeviceByCommand(DevicesItem(AcqItem()), dtOstrane2000));
  view_->setCurrentItem(view_->RootItem());
  // 32828 is "New Acquisition". Afterwards there are two: the first with a device, the second
  // empty, which lets the reload check tell them apart.
  ASSERT_TRUE(view_->OnCommand(32828));
  const auto written = view_->WriteAcquisitionFiles((folder_ / "project.qvx").string(), {});
  ASSERT_TRUE(written);
  ASSERT_EQ(written->size(), 2u);
  EXPECT_EQ(view_->AcquisitionFiles(), *written);
  // The names are kept now because destroying the view empties the box. They are compared after
  // the reload.
  const std::vector<std::string> names = box_.Names();

  // The old view has to be gone before the new one is made, since both work on the same document
  // and box. Its end must leave the box empty and no acquisition current.
  view_.reset();
  EXPECT_EQ(box_.GetCount(), 0) << "the view empties the box when it goes";
  EXPECT_FALSE(doc_.m_pAcq);
  // The unreadable file stands in the middle on purpose: a loader that stopped at the first
  // failure would miss the third entry, and the check for two acquisitions would fail.
  doc_.m_acqFiles = {(*written)[0], (folder_ / "missing.xml").string(), (*written)[1]};
  // The index counts loaded acquisitions, not entries of the file list. Entry 1 of the list is the
  // missing file, yet the checks below expect the acquisition from entry 2 to be selected, because
  // it ends up second in the tree.
  doc_.m_nSelectedAcq = 1;
  link_.hints.clear();
  // The file list and the selected index must already be in the document here, as the new view
  // fills the tree and the box from them.
  view_ = std::make_unique<CLeftView>(explorer::tree::TreeSeams{doc_, link_, box_, dialogs_, sheets_});
  view_->OnInitialUpdate(false);

  ASSERT_EQ(services_.messageBox->shown.size(), 1u) << "one box, for the missing file";
  // The path that failed is remembered in the document, and the two files that loaded are not in
  // this list.
  EXPECT_EQ(doc_.unloadedAcqFiles_, std::vector<std::string>{(folder_ / "missing.xml").string()});
  EXPECT_EQ(services_.messageBox->shown[0].caption, "Qvn System error");
  EXPECT_EQ(view_->RootItem()->childCount(), 2);
  EXPECT_EQ(box_.Names(), names);
  EXPECT_EQ(box_.GetSelection(), 1);
  EXPECT_TRUE(doc_.m_pAcq.IsEqualObject(AcqItem(1)->object));
  EXPECT_EQ(view_->currentItem(), AcqItem(1));
  EXPECT_EQ(ChildImages(DevicesItem(AcqItem(0))), std::vector<int>{20}) << "the saved device came back";
  // The document must point to the new view and not to the destroyed one.
  EXPECT_EQ(doc_.m_pTreeView, view_.get());
}

// Follows the tree, the box and the model's system through adding, choosing, exporting and
// deleting. After each step the three must agree on how many acquisitions there are and which is
// current.
TEST_F(TreeViewTest, AcquisitionsAreAddedAndDeletedWithTheirBoxEntries) {
  StartProject();
  view_->setCurrentItem(view_->RootItem());
  ASSERT_TRUE(view_->OnCommand(32828));
  ASSERT_EQ(box_.GetCount(), 2);
  EXPECT_EQ(box_.GetSelection(), 1) << "the added acquisition is current";
  EXPECT_TRUE(doc_.m_pAcq.IsEqualObject(AcqItem(1)->object));
  EXPECT_EQ(link_.hints.back(), HINT_SCANLIST_CHANGED);
  // Kept so that, after the first acquisition is deleted, the box can be shown to hold the right
  // survivor and not merely one entry.
  const std::string second = AcqItem(1)->text(0).toStdString();

  // Choosing the first in the box (hint 9) makes it current.
  link_.hints.clear();
  // Setting the entry and telling the view are two steps here: the view takes up the box's
  // selection when the hint arrives.
  box_.SetSelection(0);
  view_->OnUpdate(explorer::HINT_ACQ_SELECTED);
  EXPECT_EQ(view_->currentItem(), AcqItem(0));
  EXPECT_TRUE(doc_.m_pAcq.IsEqualObject(AcqItem(0)->object));
  // The whole list is compared, so one choice must send exactly one hint, although it changes both
  // the current item and the current acquisition.
  EXPECT_EQ(link_.hints, std::vector<ViewHint>{HINT_SCANLIST_CHANGED});

  // Export writes the acquisition of the box's entry where the user says.
  const std::string exported = (folder_ / "exported.xml").string();
  services_.fileDialog->answer = exported;
  // With the root selected, the acquisition to export can come only from the box, whose entry 0
  // was chosen above. 32888 must also leave the selection on the root.
  view_->setCurrentItem(view_->RootItem());
  ASSERT_TRUE(view_->OnCommand(32888));
  ASSERT_EQ(services_.fileDialog->asked.size(), 1u);
  EXPECT_EQ(services_.fileDialog->asked[0].title, "Save " + AcqItem(0)->text(0).toStdString() + " As");
  EXPECT_EQ(services_.fileDialog->asked[0].fileName, "Acq1.xml");
  EXPECT_EQ(view_->ExportFile(), exported);
  EXPECT_TRUE(std::filesystem::is_regular_file(exported));
  EXPECT_EQ(view_->currentItem(), view_->RootItem()) << "the selection stays";

  view_->setCurrentItem(AcqItem(0));
  // 32827 is the "Delete" of the acquisition's menu. It asks first, so the answer is queued before
  // the command. The No is tried first to show that the model is untouched.
  services_.messageBox->answers = {ui::IDNO};
  ASSERT_TRUE(view_->OnCommand(32827));
  EXPECT_EQ(CountOf(view_->System()), 2) << "No keeps everything";
  ASSERT_EQ(services_.messageBox->shown.size(), 1u);
  EXPECT_EQ(services_.messageBox->shown[0].text, "Delete node?");
  EXPECT_EQ(services_.messageBox->shown[0].caption, "Delete Opteration");

  view_->setCurrentItem(AcqItem(0));
  services_.messageBox->answers = {ui::IDYES};
  ASSERT_TRUE(view_->OnCommand(32827));
  // The model, the tree and the box must drop from two to one together.
  EXPECT_EQ(CountOf(view_->System()), 1);
  EXPECT_EQ(view_->RootItem()->childCount(), 1);
  EXPECT_EQ(box_.Names(), std::vector<std::string>{second});
  EXPECT_TRUE(doc_.m_pAcq.IsEqualObject(AcqItem(0)->object)) << "the other one is listed again and current";

  link_.modified = false;
  services_.messageBox->answers = {ui::IDYES};
  // 32890 takes the count from one to none after a single Yes. With nothing left, the root is
  // selected and the document holds no acquisition.
  ASSERT_TRUE(view_->OnCommand(32890));
  EXPECT_EQ(CountOf(view_->System()), 0);
  EXPECT_EQ(view_->RootItem()->childCount(), 0);
  EXPECT_EQ(box_.GetCount(), 0);
  EXPECT_EQ(view_->currentItem(), view_->RootItem());
  EXPECT_FALSE(doc_.m_pAcq) << "a deleted acquisition does not stay current";
  EXPECT_EQ(link_.hints.back(), HINT_SCANLIST_CHANGED);
  EXPECT_TRUE(link_.modified);
  // Three boxes are the three questions asked: one answered No and two answered Yes. A fourth
  // would mean that a model call failed along the way.
  EXPECT_EQ(services_.messageBox->shown.size(), 3u) << "no error box";
}

// Checks each change twice, in the tree and through the model's collections, so that an item
// without a model object behind it, or the reverse, is noticed.
TEST_F(TreeViewTest, ExpansionsAndDevicesAreAddedAndDeletedInTheModel) {
  StartProject();
  const CComPtr<IAcq> acq = CurrentAcq();
  ConfigItem* devicesItem = DevicesItem(AcqItem());
  ConfigItem* board = AddDeviceByCommand(devicesItem, dtOstrane2000);
  ConfigItem* unit = AddDeviceByCommand(devicesItem, dtPelmora2000);
  ASSERT_TRUE(board && unit);
  const CComPtr<IDevice> device = DeviceOf(board);
  // Adding the devices has marked the project already. Clearing the flag and the hints here makes
  // the next checks speak for the added input alone.
  link_.modified = false;
  link_.hints.clear();

  ConfigItem* input = AddExpansionByCommand(board, 0, 32782, kDirectInput0);
  ASSERT_TRUE(input);
  ASSERT_EQ(dialogs_.locationRuns.size(), 1u);
  EXPECT_EQ(dialogs_.locationRuns[0].kind, ExpansionKind::AnalogInput);
  EXPECT_TRUE(device.IsEqualObject(dialogs_.locationRuns[0].device));
  // This pointer is kept for the rest of the test. Its count is read again after the Cancel and
  // after the deletion, going 1, 1, 0, so it reflects the model's present state.
  const auto inputs = Get<CComPtr<IAnalogInputs>>(device, &IDevice::get_AnalogInputs);
  ASSERT_EQ(CountOf(inputs), 1);
  // Model collections count from 1, tree children from 0: the first input is item 1 of the
  // collection but child 0 of its tree item.
  EXPECT_TRUE(input->object.IsEqualObject(ItemOf(inputs, 1)));
  EXPECT_EQ(input->text(0).toStdString(), Name(ItemOf(inputs, 1)));
  EXPECT_TRUE(link_.modified);
  EXPECT_TRUE(link_.hints.empty()) << "adding sends no hint";

  const auto timers = Get<CComPtr<ITimerOutputs>>(device, &IDevice::get_TimerOutputs);
  // 32815 is "Add Timer" on collection 4. The position chosen in the dialog, dtpTimerOutput1, must
  // arrive in the model's object.
  ConfigItem* timer = AddExpansionByCommand(board, 4, 32815, {ui::IDOK, dtpTimerOutput1, 0, 0});
  ASSERT_TRUE(timer);
  ASSERT_EQ(CountOf(timers), 1);
  EXPECT_EQ(Get<DeviceTimerPosition>(ItemOf(timers, 1), &ITimerOutput::get_TimerPosition), dtpTimerOutput1);

  // A simulated device goes to the acquisition whose Devices item was
  // chosen, even when another one is current, and puts it in simulated mode.
  view_->setCurrentItem(view_->RootItem());
  ASSERT_TRUE(view_->OnCommand(32828));
  ASSERT_FALSE(doc_.m_pAcq.IsEqualObject(acq.Get())) << "the new acquisition is current";
  // Plays the dialog for simulated hardware: it adds the device to the acquisition it is handed
  // and returns it in the result. Because the target is a parameter, the test can see which
  // acquisition the command passed on.
  dialogs_.addDevice = [](IAcq* target) {
    CComPtr<IDevices> devices;
    EXPECT_EQ(target->get_Devices(&devices), S_OK);
    AddDeviceResult result{ui::IDOK, nullptr};
    EXPECT_EQ(devices->Add(dtOstrane2000, com::MissingArgument(), &result.newDevice), S_OK);
    return result;
  };
  view_->setCurrentItem(devicesItem);
  ASSERT_TRUE(view_->OnCommand(32927));
  EXPECT_EQ(dialogs_.simulatedDeviceRuns, std::vector<IAcq*>{acq.Get()});
  // The board, the unit and the simulated device make three.
  EXPECT_EQ(devicesItem->childCount(), 3);
  EXPECT_TRUE(Get<VARIANT_BOOL>(Get<CComPtr<IConfig>>(acq, &IAcq::get_Config), &IConfig::get_SimulatedMode));

  // Cleared before the Cancel and not again until after the deletion. The single hint expected
  // after deleting the input therefore also shows that the cancelled command sent none.
  link_.hints.clear();
  dialogs_.location = {ui::IDCANCEL};
  view_->setCurrentItem(At(board, 0));
  // The command counts as handled even though the dialog was cancelled, so it still returns true.
  ASSERT_TRUE(view_->OnCommand(32782));
  EXPECT_EQ(CountOf(inputs), 1) << "Cancel adds nothing";

  view_->setCurrentItem(input);
  services_.messageBox->answers = {ui::IDYES};
  // 32788 is the "Delete" that analog inputs and counters share. The input's item leaves the tree
  // with it, and the test does not use that pointer again.
  ASSERT_TRUE(view_->OnCommand(32788));
  EXPECT_EQ(CountOf(inputs), 0);
  EXPECT_EQ(At(board, 0)->childCount(), 0);
  EXPECT_EQ(link_.hints, std::vector<ViewHint>{HINT_SCANLIST_CHANGED});

  link_.hints.clear();
  view_->setCurrentItem(board);
  services_.messageBox->answers = {ui::IDYES};
  ASSERT_TRUE(view_->OnCommand(32810));
  // Three devices less the board leave the unit and the simulated one.
  EXPECT_EQ(CountOf(Get<CComPtr<IDevices>>(acq, &IAcq::get_Devices)), 2);
  EXPECT_EQ(devicesItem->childCount(), 2);
  EXPECT_EQ(view_->currentItem(), unit) << "the selection moved to the next device";
  EXPECT_EQ(link_.hints, (std::vector<ViewHint>{HINT_SCANLIST_CHANGED, HINT_SCANLIST_CHANGED}))
      << "the owning acquisition of the new selection is made current, then the scan list changed";
  EXPECT_TRUE(doc_.m_pAcq.IsEqualObject(acq));
}

// Adds first one channel and then a whole device by right click, and checks the model's scan list,
// the hints and the modified flag after each.
TEST_F(TreeViewTest, AddToScanListPutsTheChannelInTheModelsScanListAndSendsHint1) {
  StartProject();
  const CComPtr<IAcq> acq = CurrentAcq();
  ConfigItem* board = AddDeviceByCommand(DevicesItem(AcqItem()), dtOstrane2000);
  ASSERT_TRUE(board);
  ConfigItem* input = AddExpansionByCommand(board, 0, 32782, kDirectInput0);
  ASSERT_TRUE(input);
  // The path goes from the input to its channels collection and then to the first channel, which
  // is the item that carries the scan-list command.
  ConfigItem* channel = At(At(input, 0), 0);
  link_.hints.clear();
  link_.modified = false;

  // The second argument is the command picked from the menu, so this covers the way from the click
  // through the menu to the model, and not just the command.
  RightClick(channel, 32794);
  const auto scanList = Get<CComPtr<IScanList>>(Get<CComPtr<IConfig>>(acq, &IAcq::get_Config), &IConfig::get_ScanList);
  ASSERT_EQ(CountOf(scanList), 1);
  EXPECT_TRUE(channel->object.IsEqualObject(ItemOf(scanList, 1)));
  EXPECT_EQ(link_.hints, std::vector<ViewHint>{HINT_SCANLIST_CHANGED});
  EXPECT_TRUE(link_.modified) << "the scan list changed: the project is asked about";

  link_.modified = false;
  RightClick(board, 32913);
  // The channel added before already counts as one, so more than one proves that the device added
  // something. The exact number is left open.
  EXPECT_GT(CountOf(scanList), 1) << "the device adds its channels";
  // One hint came from the channel and one from the device: adding many channels at once still
  // sends a single hint.
  EXPECT_EQ(link_.hints.size(), 2u);
  EXPECT_TRUE(link_.modified);
}

// One row of the menu test. The label names the row in failure messages. An entry with command 0
// and no text stands between two groups of commands and is compared like the others.
struct MenuCase {
  const char* item;
  std::vector<ui::MenuItem> items;  // empty: no menu
};

TEST_F(TreeViewTest, ContextMenusOfferTheCommandsOfTheItemsKind) {
  StartProject();
  ConfigItem* acqItem = AcqItem();
  ConfigItem* board = AddDeviceByCommand(DevicesItem(acqItem), dtOstrane2000);
  ASSERT_TRUE(board);
  ConfigItem* input = AddExpansionByCommand(board, 0, 32782, kDirectInput0);
  ConfigItem* counter = AddExpansionByCommand(board, 3, 32814, kCounter0);
  ASSERT_TRUE(input && counter);
  // Deleting and showing properties share their commands between inputs and counters (32788 and
  // 32855), while adding to the scan list has its own number for each kind: 32913 for a device,
  // 32862 for an input, 32794 for its channel, 32918 for a counter and 32872 for its channel.
  const std::vector<std::pair<ConfigItem*, MenuCase>> cases{
      {view_->RootItem(),
       {"system", {{32828, "New Acquisition"}, {32829, "Import Acquisition"}, {0, ""}, {32832, "Refresh"},
                   {57670, "Quendo Help"}}}},
      {acqItem,
       {"acquisition", {{32781, "Export Acquisition"}, {32827, "Delete"}, {0, ""}, {32821, "Properties"},
                        {57670, "Quendo Help"}}}},
      {At(acqItem, 0), {"data store", {{32914, "Properties"}, {57670, "Quendo Help"}}}},
      {At(acqItem, 1), {"configuration", {{32785, "Properties"}, {57670, "Quendo Help"}}}},
      {At(acqItem, 2), {"starts", {{32823, "Change Start Event"}, {57670, "Quendo Help"}}}},
      {At(acqItem, 3), {"stops", {{32822, "Change Stop Event"}, {57670, "Quendo Help"}}}},
      {At(acqItem, 4),
       {"devices", {{32780, "Add Installed System Hardware"}, {32927, "Add Simulated Hardware"}, {57670, "Quendo Help"}}}},
      {board,
       {"device", {{32913, "Add To Scan List"}, {32810, "Delete"}, {32812, "Properties"}, {57670, "Quendo Help"}}}},
      {At(board, 0), {"analog inputs", {{32782, "Add Input"}, {57670, "Quendo Help"}}}},
      {At(board, 1), {"analog outputs", {{32824, "Add Analog Output"}, {57670, "Quendo Help"}}}},
      {At(board, 2), {"digital I/O", {{32813, "Add Digital I/O"}, {57670, "Quendo Help"}}}},
      {At(board, 3), {"counters", {{32814, "Add Counter"}, {57670, "Quendo Help"}}}},
      {At(board, 4), {"timer outputs", {{32815, "Add Timer"}, {57670, "Quendo Help"}}}},
      {input,
       {"analog input", {{32862, "Add To Scan List"}, {0, ""}, {32788, "Delete"}, {0, ""}, {32855, "Properties"},
                         {57670, "Quendo Help"}}}},
      {At(input, 0), {"input channels", {}}},
      {At(At(input, 0), 0), {"input channel", {{32794, "Add to Scan List"}, {32795, "Properties"}, {57670, "Quendo Help"}}}},
      {counter,
       {"counter", {{32918, "Add to Scan List"}, {32788, "Delete"}, {32855, "Properties"}, {57670, "Quendo Help"}}}},
      {At(counter, 0), {"counter channels", {}}},
      {At(At(counter, 0), 0), {"counter channel", {{32872, "Add to Scan List"}, {32857, "Properties"}, {57670, "Quendo Help"}}}},
  };
  // The status bar's prompts of the items; the others have none (Refresh,
  // Add Digital I/O and the counter channel's Properties among them).
  const std::map<UINT, std::string> prompts{
      {32828, "Add an Acquisition node"},
      {32829, "Read in a save acquisition"},
      {32781, "Save this aquisition's configuration to an XML file"},
      {32788, "Remove this device"},
      {32810, "Remove this device"},
      {32827, "Remove this acquistion node"},
      {32780, "Add a device to the acquisition"},
      {32824, "Add an analog output "},
      {32812, "Show properties for this device"},
      {32821, "Displays properties for this node"},
      {32785, "Change the current scan rate setting"},
      {32822, "Display Stop event properties"},
      {32823, "Display Start event properties"},
  };
  // Collects the commands whose prompt was met, to be compared with the map after the loop. Being
  // a set, it counts 32788 once although two kinds of item offer it.
  std::set<UINT> prompted;
  for (const auto& [item, expected] : cases) {
    SCOPED_TRACE(expected.item);
    // The list of opened menus grows over the whole test, so each round compares with the size it
    // had before its own click.
    const std::size_t before = services_.popupMenu->tracked.size();
    view_->setCurrentItem(view_->RootItem());
    // No command is passed, so the menu is opened without a choice and the rows with "Delete"
    // change nothing.
    RightClick(item);
    EXPECT_EQ(view_->currentItem(), item) << "the click selects the item";
    if (expected.items.empty()) {
      EXPECT_EQ(services_.popupMenu->tracked.size(), before) << "no menu";
      continue;
    }
    ASSERT_EQ(services_.popupMenu->tracked.size(), before + 1);
    const ui::PopupMenuRequest& menu = services_.popupMenu->tracked.back();
    EXPECT_EQ(menu.owner, view_.get());
    // Must hold before the loop, which uses one index for both lists.
    ASSERT_EQ(menu.items.size(), expected.items.size());
    for (std::size_t i = 0; i < menu.items.size(); ++i) {
      EXPECT_EQ(menu.items[i].command, expected.items[i].command) << i;
      EXPECT_EQ(menu.items[i].text, expected.items[i].text) << i;
      EXPECT_TRUE(menu.items[i].enabled);
      const auto prompt = prompts.find(menu.items[i].command);
      // A command that is not in the map must have an empty prompt: 32828 needs "Add an
      // Acquisition node", while 57670 needs "".
      EXPECT_EQ(menu.items[i].prompt, prompt == prompts.end() ? "" : prompt->second) << menu.items[i].command;
      if (prompt != prompts.end()) prompted.insert(prompt->first);
    }
  }
  // Catches a prompt listed in the map whose command no menu offers, which the loop alone would
  // pass over.
  EXPECT_EQ(prompted.size(), prompts.size()) << "every prompt was offered";

  // A right click beside every item changes nothing.
  const std::size_t menus = services_.popupMenu->tracked.size();
  view_->setCurrentItem(acqItem);
  // The point lies two pixels above the lower edge of the viewport, below the last item. This
  // works only while the tree is too short to fill the view.
  view_->OnRButtonDown(QPoint(5, view_->viewport()->height() - 2));
  EXPECT_EQ(view_->currentItem(), acqItem);
  EXPECT_EQ(services_.popupMenu->tracked.size(), menus);

  // The chosen command runs on the clicked item.
  RightClick(view_->RootItem(), 32828);
  EXPECT_EQ(box_.GetCount(), 2);

  // The readings commands become hints 7 and 8.
  link_.hints.clear();
  EXPECT_TRUE(view_->OnCommand(32901));
  EXPECT_TRUE(view_->OnCommand(32902));
  EXPECT_EQ(link_.hints, (std::vector<ViewHint>{HINT_READINGS_ON, HINT_READINGS_OFF}));
  // False tells the caller that the command was not handled here. Handled commands return true,
  // even when they fail or are cancelled.
  EXPECT_FALSE(view_->OnCommand(57600)) << "not a command of the tree";
}

// A keyboard user reaches the same menus: the Menu key and Shift+F10 open
// the selected item's, below the item, and its command runs on that item.
TEST_F(TreeViewTest, TheMenuKeyAndShiftF10OpenTheSelectedItemsContextMenu) {
  StartProject();
  ConfigItem* devices = DevicesItem(AcqItem());
  const struct {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
  } keys[] = {{Qt::Key_Menu, Qt::NoModifier}, {Qt::Key_F10, Qt::ShiftModifier}};
  for (const auto& k : keys) {
    SCOPED_TRACE(k.key);
    view_->setCurrentItem(devices);
    const std::size_t before = services_.popupMenu->tracked.size();
    // sendEvent delivers the event at once and does not take ownership, so an event on the stack
    // is right and the menu can be checked on the next line.
    QKeyEvent press(QEvent::KeyPress, k.key, k.modifiers);
    QApplication::sendEvent(view_.get(), &press);
    ASSERT_EQ(services_.popupMenu->tracked.size(), before + 1);
    const ui::PopupMenuRequest& menu = services_.popupMenu->tracked.back();
    ASSERT_FALSE(menu.items.empty());
    EXPECT_EQ(menu.items[0].command, 32780u) << "the devices item's menu";
    // visualItemRect is in viewport coordinates, so the viewport and not the view has to map the
    // point to the screen.
    EXPECT_EQ(menu.screenPosition,
              view_->viewport()->mapToGlobal(view_->visualItemRect(devices).bottomLeft()));
    EXPECT_EQ(view_->currentItem(), devices);
  }
  // F10 alone is not the menu.
  const std::size_t before = services_.popupMenu->tracked.size();
  QKeyEvent f10(QEvent::KeyPress, Qt::Key_F10, Qt::NoModifier);
  QApplication::sendEvent(view_.get(), &f10);
  EXPECT_EQ(services_.popupMenu->tracked.size(), before);
}

// The Delete key does what the item's menu offers as Delete: it asks and
// removes a device; on an item whose menu has no Delete it does nothing.
TEST_F(TreeViewTest, TheDeleteKeyDeletesWhatTheItemsMenuDeletes) {
  StartProject();
  ConfigItem* devices = DevicesItem(AcqItem());
  ConfigItem* board = AddDeviceByCommand(devices, dtOstrane2000);
  ASSERT_TRUE(board);
  // Sends the key to the view itself, so the test covers the step from the key to the delete
  // command of the selected item.
  const auto pressDelete = [&] {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QApplication::sendEvent(view_.get(), &press);
  };
  view_->setCurrentItem(devices);
  pressDelete();
  EXPECT_TRUE(services_.messageBox->shown.empty()) << "the devices item's menu has no Delete";

  // Taken before the key is pressed and counted again afterwards, to show that the device left the
  // model and not just the tree.
  CComPtr<IDevices> inModel;
  ASSERT_EQ(CurrentAcq()->get_Devices(&inModel), S_OK);
  ASSERT_EQ(CountOf(inModel), 1);
  view_->setCurrentItem(board);
  // The answer is set only for the second press. The first, on the devices item, must not ask at
  // all.
  services_.messageBox->answers = {ui::IDYES};
  pressDelete();
  ASSERT_EQ(services_.messageBox->shown.size(), 1u);
  EXPECT_EQ(services_.messageBox->shown[0].text, "Delete node?");
  EXPECT_EQ(CountOf(inModel), 0);
  EXPECT_EQ(devices->childCount(), 0);
}

TEST_F(TreeViewTest, HelpOpensTheReferencePageOfTheSelectedKind) {
  StartProject();
  ConfigItem* acqItem = AcqItem();
  ConfigItem* board = AddDeviceByCommand(DevicesItem(acqItem), dtOstrane2000);
  ASSERT_TRUE(board);
  ConfigItem* input = AddExpansionByCommand(board, 0, 32782, kDirectInput0);
  ConfigItem* counter = AddExpansionByCommand(board, 3, 32814, kCounter0);
  ASSERT_TRUE(input && counter);
  // Pairs an item with the topics its help must open. An empty list means the help launcher must
  // not be called.
  const std::vector<std::pair<QTreeWidgetItem*, std::vector<std::string>>> cases{
      {view_->RootItem(), {"Reference/Objects/VyxSystem.htm"}},
      {acqItem, {"Reference/Objects/Acq.htm"}},
      {At(acqItem, 2), {"Reference/Objects/Starts.htm"}},
      {board, {"Reference/Objects/Device.htm"}},
      {At(board, 4), {"Reference/Objects/TimerOutputs.htm"}},
      {At(input, 0), {}},  // an input-channels collection: nothing
      {At(counter, 0), {"/Theory_Pages/Reference/Objects.htm"}},
  };
  for (const auto& [item, topics] : cases) {
    SCOPED_TRACE(item->text(0).toStdString());
    services_.helpLauncher->topics.clear();
    view_->setCurrentItem(item);
    // The command is handled even for the input-channels item, which has no page, so true is
    // expected for each row.
    ASSERT_TRUE(view_->OnCommand(57670));
    EXPECT_EQ(services_.helpLauncher->topics, topics);
  }
  // The text after << is evaluated only when the check fails, and then there is a first box to
  // read.
  EXPECT_TRUE(services_.messageBox->shown.empty()) << services_.messageBox->shown[0].text;
}

// The three failures run one after another and the list of boxes grows from one to three, so the
// index used in each part depends on the parts before it.
TEST_F(TreeViewTest, FailedModelCallsAreShownAndEndTheCommand) {
  StartProject();
  ConfigItem* board = AddDeviceByCommand(DevicesItem(AcqItem()), dtOstrane2000);
  ASSERT_TRUE(board);

  // A file that holds no acquisition: the system's description in a
  // "Qvn System error" box; the project is marked all the same.
  const std::string path = (folder_ / "not-an-acquisition.xml").string();
  // The temporary stream is destroyed at the end of this statement, which closes the file before
  // the command reads it. The content is well-formed XML, so the failure is about the missing
  // acquisition and not about parsing.
  std::ofstream(path) << "<?xml version=\"1.0\"?>\n<Nothing/>\n";
  services_.fileDialog->answer = path;
  link_.modified = false;
  ASSERT_TRUE(view_->OnCommand(32829));
  ASSERT_EQ(services_.fileDialog->asked.size(), 1u);
  EXPECT_EQ(services_.fileDialog->asked[0].title, "Open Quendo Acquisition");
  EXPECT_EQ(services_.fileDialog->asked[0].defaultExtension, "xml");
  ASSERT_EQ(services_.messageBox->shown.size(), 1u);
  EXPECT_EQ(services_.messageBox->shown[0].caption, "Qvn System error");
  // The mask leaves just the icon bits, so the test does not tie down the buttons. This failure
  // shows an error icon, the refused input below a warning.
  EXPECT_EQ(services_.messageBox->shown[0].flags & ui::MB_ICONMASK, ui::MB_ICONERROR);
  EXPECT_EQ(services_.messageBox->shown[0].text, "A valid acquisition was not found at [" + path + "].");
  EXPECT_EQ(box_.GetCount(), 1);
  EXPECT_TRUE(link_.modified);

  // A second input on an occupied channel: the card's refusal in a
  // "Quendo error" box; nothing is added and nothing marked.
  ASSERT_TRUE(AddExpansionByCommand(board, 0, 32782, kDirectInput0));
  link_.modified = false;
  // The second attempt is written out because AddExpansionByCommand expects one more child, and
  // here the count must stay at 1.
  dialogs_.location = kDirectInput0;
  view_->setCurrentItem(At(board, 0));
  ASSERT_TRUE(view_->OnCommand(32782));
  EXPECT_EQ(At(board, 0)->childCount(), 1);
  ASSERT_EQ(services_.messageBox->shown.size(), 2u);
  EXPECT_EQ(services_.messageBox->shown[1].caption, "Quendo error");
  EXPECT_EQ(services_.messageBox->shown[1].flags & ui::MB_ICONMASK, ui::MB_ICONWARNING);
  // The wording belongs to the model, so the test asks only that there is some.
  EXPECT_FALSE(services_.messageBox->shown[1].text.empty());
  EXPECT_FALSE(link_.modified);

  // Start on the timer-outputs item, whose object is no timer output: E_POINTER.
  view_->setCurrentItem(At(board, 4));
  ASSERT_TRUE(view_->OnCommand(32880));
  ASSERT_EQ(services_.messageBox->shown.size(), 3u);
  EXPECT_EQ(services_.messageBox->shown[2].caption, "Qvn System error");
  EXPECT_EQ(services_.messageBox->shown[2].text, com::ComError::ErrorMessage(E_POINTER));
}

// Covers sheets that the tree builds itself, recorded in requests, and those it hands on, recorded
// in dispatched. Closing a sheet sends a hint on Cancel as well as on OK, but just an OK marks the
// project.
TEST_F(TreeViewTest, PropertySheetsAreBuiltForTheirObjectAndSendHint1AsTheyClose) {
  StartProject();
  const CComPtr<IAcq> acq = CurrentAcq();
  ConfigItem* devicesItem = DevicesItem(AcqItem());
  ConfigItem* board = AddDeviceByCommand(devicesItem, dtOstrane2000);
  ConfigItem* unit = AddDeviceByCommand(devicesItem, dtPelmora2000);
  ASSERT_TRUE(board && unit);

  // Device sheets: Cancel writes nothing, marks nothing, sends hint 1.
  link_.modified = false;
  link_.hints.clear();
  view_->setCurrentItem(unit);
  ASSERT_TRUE(view_->OnCommand(32812));
  ASSERT_EQ(sheets_.requests.size(), 1u);
  EXPECT_EQ(sheets_.requests[0].caption, "Pelmora2000 Data Acquisition system");
  ASSERT_EQ(sheets_.requests[0].pages.size(), 2u);
  EXPECT_EQ(sheets_.requests[0].pages[0].page, SheetPage::Name);
  EXPECT_EQ(sheets_.requests[0].pages[0].type, 106);
  EXPECT_EQ(sheets_.requests[0].pages[1].page, SheetPage::DeviceOptions);
  EXPECT_TRUE(sheets_.requests[0].object.IsEqualObject(unit->object));
  EXPECT_FALSE(link_.modified);
  EXPECT_EQ(link_.hints, std::vector<ViewHint>{HINT_SCANLIST_CHANGED});

  // This function plays the user of the sheet. It stays in force for later sheets until it is
  // replaced.
  sheets_.user = [](SheetRequest&) { return ui::IDOK; };
  view_->setCurrentItem(board);
  ASSERT_TRUE(view_->OnCommand(32812));
  EXPECT_EQ(sheets_.requests.back().caption, "Ostrane2000 PCI Data Acquisition Board");
  EXPECT_TRUE(link_.modified);
  // The hints have not been cleared since the first sheet, so two means one for each sheet closed.
  EXPECT_EQ(link_.hints.size(), 2u);

  // A Pelmora100 unit: the tree presets and writes its input style and polarity.
  ConfigItem* pelmora = AddDeviceByCommand(devicesItem, dtPelmora100);
  ASSERT_TRUE(pelmora);
  const CComPtr<IPelmora100> unit100 = pelmora->object.As<IPelmora100>();
  ASSERT_TRUE(unit100);
  // The two settings get opposite values, so a sheet that mixed up style and polarity would be
  // noticed when they are read back from the request.
  ASSERT_EQ(unit100->put_DifferentialMode(VARIANT_TRUE), S_OK);
  ASSERT_EQ(unit100->put_BipolarJumperSetting(VARIANT_FALSE), S_OK);
  sheets_.user = [](SheetRequest& request) {
    EXPECT_TRUE(request.inputStyleSelection) << "Differential Ended Inputs";
    EXPECT_FALSE(request.inputPolaritySelection) << "Bipolar inputs";
    // Only the style is changed. After OK the differential mode must have gone from true to false,
    // and the polarity must still be false.
    request.inputStyleSelection = false;  // the user picks Single Ended Inputs
    return ui::IDOK;
  };
  link_.modified = false;
  view_->setCurrentItem(pelmora);
  ASSERT_TRUE(view_->OnCommand(32812));
  const SheetRequest& sheet = sheets_.requests.back();
  EXPECT_EQ(sheet.caption, "Pelmora100 Parallel Port Based Data Acquisition Device");
  ASSERT_EQ(sheet.pages.size(), 4u);
  const std::vector<SheetPage> order{SheetPage::InputPolarity, SheetPage::InputStyle, SheetPage::DeviceOptions,
                                     SheetPage::Name};
  // Runs parallel to the list of pages above: the two input pages carry the device type, the
  // options page has none, and the name page has 106, as in the unit's sheet.
  const std::vector<int> types{dtPelmora100, dtPelmora100, explorer::tree::kNoPageType, 106};
  for (std::size_t i = 0; i < order.size(); ++i) {
    EXPECT_EQ(sheet.pages[i].page, order[i]) << i;
    EXPECT_EQ(sheet.pages[i].type, types[i]) << i;
  }
  // Both start as true, so a getter that wrote nothing would fail the checks below.
  VARIANT_BOOL differential = VARIANT_TRUE;
  VARIANT_BOOL bipolar = VARIANT_TRUE;
  ASSERT_EQ(unit100->get_DifferentialMode(&differential), S_OK);
  ASSERT_EQ(unit100->get_BipolarJumperSetting(&bipolar), S_OK);
  EXPECT_FALSE(differential);
  EXPECT_FALSE(bipolar);
  EXPECT_TRUE(link_.modified);

  // The acquisition sheet renames the acquisition, its item and its box entry.
  sheets_.user = [](SheetRequest& request) {
    EXPECT_EQ(request.pages.size(), 1u);
    request.name = "Renamed";
    return ui::IDOK;
  };
  const std::string before = Name(acq);
  view_->setCurrentItem(AcqItem());
  ASSERT_TRUE(view_->OnCommand(32821));
  EXPECT_EQ(sheets_.requests.back().caption, "Acquisition Properties");
  EXPECT_EQ(sheets_.requests.back().name, "Renamed");
  EXPECT_EQ(Name(acq), "Renamed");
  EXPECT_EQ(AcqItem()->text(0).toStdString(), "Renamed");
  EXPECT_EQ(box_.Names(), std::vector<std::string>{"Renamed"});
  EXPECT_EQ(link_.hints.back(), HINT_SCANLIST_CHANGED);
  EXPECT_NE(before, "Renamed");

  // The stops sheet works at the acquisition's level.
  view_->setCurrentItem(At(AcqItem(), 3));
  ASSERT_TRUE(view_->OnCommand(32822));
  ASSERT_EQ(sheets_.requests.back().pages.size(), 1u);
  EXPECT_EQ(sheets_.requests.back().caption, "Acquisition Stops");
  EXPECT_EQ(sheets_.requests.back().pages[0].type, 99);
  EXPECT_EQ(sheets_.requests.back().pages[0].promptText, "Select Stop:");
  // The stops item is selected, but the sheet is given the acquisition as its object.
  EXPECT_TRUE(sheets_.requests.back().object.IsEqualObject(acq));

  // Channel, port and expansion sheets go to their dispatcher.
  ConfigItem* input = AddExpansionByCommand(board, 0, 32782, kDirectInput0);
  ASSERT_TRUE(input);
  view_->setCurrentItem(input);
  // 32855 does not build a sheet here but passes the command, the object and the item to the
  // dispatcher, so the check looks at dispatched and not at requests.
  ASSERT_TRUE(view_->OnCommand(32855));
  ASSERT_EQ(sheets_.dispatched.size(), 1u);
  EXPECT_EQ(sheets_.dispatched[0].command, 32855u);
  EXPECT_TRUE(input->object.IsEqualObject(sheets_.dispatched[0].object));
  EXPECT_EQ(sheets_.dispatched[0].item, input);
}

}  // namespace
}  // namespace tree_test
