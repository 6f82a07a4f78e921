// The configuration tree on this process's own copy of the default
// simulated machine, reached as the explorer reaches it (the model's class
// recorded by qvnregsvr, the system object made by the view), with every
// modal thing recorded and the panes and dialogs of other parts of the
// explorer replaced by recording doubles.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "com/ccombstr.h"
#include "com/ccomvariant.h"
#include "com/error_info.h"
#include "document/brisel_doc.h"
#include "private_machine.h"
#include "quendo/acquisition.h"
#include "quendo/config.h"
#include "quendo/devices.h"
#include "quendo/scan_list.h"
#include "registry/database.h"
#include "sim/machine.h"
#include "testing/qt_offscreen.h"
#include "tree/left_view.h"
#include "model_calls.h"
#include "ui/testing/recording_services.h"

namespace tree_test {

using explorer::ViewHint;
using explorer::tree::AcquisitionBox;
using explorer::tree::AddDeviceResult;
using explorer::tree::CLeftView;
using explorer::tree::ConfigItem;
using explorer::tree::DocumentLink;
using explorer::tree::ExpansionKind;
using explorer::tree::ExpansionLocation;
using explorer::tree::PropertySheetLauncher;
using explorer::tree::SheetRequest;
using explorer::tree::TreeDialogs;

class RecordingDocumentLink final : public DocumentLink {
 public:
  void UpdateAllViews(ViewHint hint) override { hints.push_back(hint); }
  void SetModifiedFlag(bool value) override { modified = value; }
  std::vector<ViewHint> hints;
  bool modified = false;
};

// The toolbar's acquisition box as a plain list of entries.
class ListAcquisitionBox final : public AcquisitionBox {
 public:
  struct Entry {
    std::string name;
    QTreeWidgetItem* item = nullptr;
  };
  void AddAcquisition(const std::string& name, LONG index, QTreeWidgetItem* item) override {
    entries.push_back({name, nullptr});
    const auto position = static_cast<std::size_t>(index - 1);
    if (position < entries.size()) entries[position].item = item;
    selection = index - 1;
  }
  void RenameAcquisition(const std::string& name, LONG index) override {
    entries.at(static_cast<std::size_t>(index - 1)).name = name;
  }
  QTreeWidgetItem* GetSelectedItem() const override {
    return selection >= 0 && selection < GetCount() ? entries[static_cast<std::size_t>(selection)].item : nullptr;
  }
  void SetSelection(int position) override { selection = position >= 0 && position < GetCount() ? position : -1; }
  int GetSelection() const override { return selection; }
  int GetCount() const override { return static_cast<int>(entries.size()); }
  void ResetAcquisitions() override {
    entries.clear();
    selection = -1;
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const Entry& entry : entries) names.push_back(entry.name);
    return names;
  }
  std::vector<Entry> entries;
  int selection = -1;
};

// The add-device and expansion-location dialogs: each run is recorded and
// answered by the test's function (Cancel when it has none).
class RecordingTreeDialogs final : public TreeDialogs {
 public:
  AddDeviceResult RunSystemDevices(IVyxSystem*, IAcq* acq) override {
    systemDeviceRuns.push_back(acq);
    return addDevice ? addDevice(acq) : AddDeviceResult{};
  }
  AddDeviceResult RunSimulatedDevice(IAcq* acq) override {
    simulatedDeviceRuns.push_back(acq);
    return addDevice ? addDevice(acq) : AddDeviceResult{};
  }
  ExpansionLocation RunExpansionLocations(ExpansionKind kind, IDevice* device) override {
    locationRuns.push_back({kind, device});
    return location;
  }
  struct LocationRun {
    ExpansionKind kind;
    IDevice* device;
  };
  std::function<AddDeviceResult(IAcq*)> addDevice;
  ExpansionLocation location;
  std::vector<IAcq*> systemDeviceRuns;
  std::vector<IAcq*> simulatedDeviceRuns;
  std::vector<LocationRun> locationRuns;
};

// The property sheets: each request is recorded; `user` plays the pages
// (changing the request's read-back fields, and `applied` for an Apply
// before Cancel) and answers OK or Cancel. OK applies the pages, as a sheet's does.
class RecordingSheetLauncher final : public PropertySheetLauncher {
 public:
  int Run(SheetRequest& request) override {
    const int answer = user ? user(request) : ui::IDCANCEL;
    if (answer == ui::IDOK) request.applied = true;
    requests.push_back(request);
    return answer;
  }
  void DispatchObjectSheet(UINT command, IVyxBase* object, QTreeWidgetItem* item) override {
    dispatched.push_back({command, object, item});
  }
  struct Dispatch {
    UINT command;
    IVyxBase* object;
    QTreeWidgetItem* item;
  };
  std::function<int(SheetRequest&)> user;
  std::vector<SheetRequest> requests;
  std::vector<Dispatch> dispatched;
};

class TreeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test_support::OffscreenApp();
    const vorq::testing::ClientMachine client = vorq::testing::StartClientMachine("quendo-tree", QVN_REGSVR);
    folder_ = client.folder;
    ASSERT_TRUE(client.ok()) << client.error;
    view_ = std::make_unique<CLeftView>(explorer::tree::TreeSeams{doc_, link_, box_, dialogs_, sheets_});
    view_->resize(360, 460);
  }

  void TearDown() override {
    view_.reset();
    SetErrorInfo(0, nullptr);
    EXPECT_EQ(vorq::testing::StopPrivateMachine(folder_), std::vector<std::string>{});
  }

  // A new project with one acquisition made by the New Acquisition command.
  void StartProject() {
    view_->OnInitialUpdate(true);
    view_->setCurrentItem(view_->RootItem());
    ASSERT_TRUE(view_->OnCommand(32828));
    ASSERT_EQ(box_.GetCount(), 1);
  }

  // The acquisition of the box's current entry.
  CComPtr<IAcq> CurrentAcq() const { return explorer::tree::ObjectOf(box_.GetSelectedItem()).As<IAcq>(); }

  // The child of `parent` with that text; fails the test when there is none.
  static ConfigItem* Child(QTreeWidgetItem* parent, const std::string& text) {
    for (int i = 0; i < parent->childCount(); ++i) {
      if (parent->child(i)->text(0).toStdString() == text) return dynamic_cast<ConfigItem*>(parent->child(i));
    }
    ADD_FAILURE() << "no item \"" << text << "\" under \"" << parent->text(0).toStdString() << "\"";
    return nullptr;
  }
  static std::vector<std::string> ChildTexts(QTreeWidgetItem* parent) {
    std::vector<std::string> texts;
    for (int i = 0; i < parent->childCount(); ++i) texts.push_back(parent->child(i)->text(0).toStdString());
    return texts;
  }
  static std::vector<int> ChildImages(QTreeWidgetItem* parent) {
    std::vector<int> images;
    for (int i = 0; i < parent->childCount(); ++i) images.push_back(dynamic_cast<ConfigItem*>(parent->child(i))->Image());
    return images;
  }

  // Adds a device of `type` to the acquisition under the selected Devices
  // item through the Add Installed System Hardware command, as the dialog
  // would: the model adds it to the acquisition the command names.
  ConfigItem* AddDeviceByCommand(ConfigItem* devicesItem, DeviceType type) {
    dialogs_.addDevice = [type](IAcq* acq) {
      CComPtr<IDevices> devices;
      EXPECT_EQ(acq->get_Devices(&devices), S_OK);
      AddDeviceResult result{ui::IDOK, nullptr};
      EXPECT_EQ(devices->Add(type, com::MissingArgument(), &result.newDevice), S_OK);
      return result;
    };
    view_->setCurrentItem(devicesItem);
    const int before = devicesItem->childCount();
    EXPECT_TRUE(view_->OnCommand(32780));
    EXPECT_EQ(devicesItem->childCount(), before + 1);
    return devicesItem->childCount() > before ? dynamic_cast<ConfigItem*>(devicesItem->child(before)) : nullptr;
  }

  // Right-clicks the item and answers the menu with `command` (0: dismissed).
  void RightClick(QTreeWidgetItem* item, UINT command = 0) {
    services_.popupMenu->command = command;
    view_->scrollToItem(item);
    view_->OnRButtonDown(view_->visualItemRect(item).center());
  }

  template <class I>
  static std::string Name(const CComPtr<I>& object) {
    return explorer::NameOf(object);
  }

  std::filesystem::path folder_;
  ui::testing::RecordingServices services_;
  explorer::CBriselDoc doc_;
  RecordingDocumentLink link_;
  ListAcquisitionBox box_;
  RecordingTreeDialogs dialogs_;
  RecordingSheetLauncher sheets_;
  std::unique_ptr<CLeftView> view_;
};

}  // namespace tree_test
