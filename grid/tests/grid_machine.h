// The grid widget on this process's own copy of the default simulated
// machine, reached as a host program reaches it (the model's class recorded
// by qvnregsvr, the system object created by CoCreateInstance) in the GUI's
// single-threaded apartment, with every message box recorded and the
// control's dialogs replaced by recording doubles.
#pragma once

#include <gtest/gtest.h>

#include <QTreeWidget>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "com/apartment.h"
#include "com/ccombstr.h"
#include "com/ccomvariant.h"
#include "com/class_factory.h"
#include "com/error_info.h"
#include "grid/grid_control.h"
#include "grid/spreadsheet.h"
#include "binding/row_bindings.h"
#include "grid/testing/recording_dialogs.h"
#include "private_machine.h"
#include "quendo/acquisition.h"
#include "quendo/analog_io.h"
#include "quendo/config.h"
#include "quendo/devices.h"
#include "quendo/scan_list.h"
#include "quendo/system.h"
#include "testing/qt_offscreen.h"
#include "tree/config_tree.h"
#include "ui/testing/recording_services.h"

namespace grid_test {

class GridMachineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test_support::OffscreenApp();
    const vorq::testing::ClientMachine client = vorq::testing::StartClientMachine("quendo-grid", QVN_REGSVR);
    folder_ = client.folder;
    ASSERT_TRUE(client.ok()) << client.error;
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    apartment_ = true;
    ASSERT_EQ(CoCreateInstance(CLSID_VyxSystem, nullptr, CLSCTX_INPROC_SERVER, IVyxSystem::iid,
                               reinterpret_cast<void**>(&system_)),
              S_OK);
    ASSERT_EQ(system_->Add(&acq_), S_OK);
    ASSERT_EQ(acq_->get_Devices(&devices_), S_OK);
    ASSERT_EQ(acq_->get_Config(&config_), S_OK);
    ASSERT_EQ(config_->get_ScanList(&scanList_), S_OK);
    control_ = std::make_unique<lumetra::GridControl>();
    control_->SetPropertyDialogHost(&properties_);
    control_->SetControlDialogFactory(&dialogs_);
    control_->resize(1100, 420);
  }

  void TearDown() override {
    control_.reset();
    if (acq_) acq_->Abort();
    scanList_.Release();
    config_.Release();
    devices_.Release();
    acq_.Release();
    if (system_) system_->Close();
    system_.Release();
    SetErrorInfo(0, nullptr);
    if (apartment_) CoUninitialize();
    EXPECT_EQ(vorq::testing::StopPrivateMachine(folder_), std::vector<std::string>{});
  }

  CComPtr<IDevice> AddDevice(DeviceType type) {
    CComPtr<IDevice> device;
    EXPECT_EQ(devices_->Add(type, com::MissingArgument(), &device), S_OK) << TakeErrorText();
    return device;
  }

  // The channels of a new analog input of `type` on `base`.
  CComPtr<IInputChannels> AddInput(IDevice* device, AnalogInputType type, DeviceBaseChannel base) {
    CComPtr<IAnalogInputs> inputs;
    EXPECT_EQ(device->get_AnalogInputs(&inputs), S_OK);
    CComPtr<IAnalogInput> input;
    EXPECT_EQ(inputs->Add(type, base, com::MissingArgument(), &input), S_OK) << TakeErrorText();
    CComPtr<IInputChannels> channels;
    if (input) {
      EXPECT_EQ(input->get_Channels(&channels), S_OK);
    }
    return channels;
  }

  // Two boards: the first with three direct inputs, the second with two.
  void AddTwoBoards() {
    first_ = AddDevice(dtOstrane2000);
    second_ = AddDevice(dtOstrane2000);
    for (DeviceBaseChannel base : {dbcVyxChannel0, dbcVyxChannel1, dbcVyxChannel2}) AddInput(first_, aitDirect, base);
    for (DeviceBaseChannel base : {dbcVyxChannel0, dbcVyxChannel1}) AddInput(second_, aitDirect, base);
  }

  // The scan list's entries, by their names.
  std::vector<std::string> ScanListNames() {
    LONG count = 0;
    EXPECT_EQ(scanList_->get_Count(&count), S_OK);
    std::vector<std::string> names;
    for (LONG i = 1; i <= count; ++i) {
      CComPtr<IScannable> entry;
      EXPECT_EQ(scanList_->get_Item(i, &entry), S_OK);
      CComBSTR name;
      EXPECT_EQ(entry->get_Name(&name), S_OK);
      names.push_back(name.ToUtf8());
    }
    return names;
  }

  // The text of a sheet cell.
  std::string Cell(int row, int column) const {
    lumetra::Spreadsheet& sheet = control_->Sheet();
    sheet.SetDesignatedRow(row);
    sheet.SetDesignatedColumn(column);
    return sheet.Text().toStdString();
  }

  // The tree's leaves in order, each with its bound row.
  std::vector<std::pair<std::string, int>> Leaves() const {
    std::vector<std::pair<std::string, int>> leaves;
    CollectLeaves(control_->Tree().invisibleRootItem(), leaves);
    return leaves;
  }

  std::vector<std::string> MessageTexts() const {
    std::vector<std::string> texts;
    for (const auto& box : services_.messageBox->shown) texts.push_back(box.text);
    return texts;
  }

  static std::string TakeErrorText() {
    CComPtr<IErrorInfo> info;
    if (GetErrorInfo(0, &info) != S_OK || !info) return {};
    CComBSTR text;
    info->GetDescription(&text);
    return text.ToUtf8();
  }

  std::filesystem::path folder_;
  bool apartment_ = false;
  ui::testing::RecordingServices services_;
  lumetra::testing::RecordingPropertyDialogHost properties_;
  lumetra::testing::RecordingControlDialogFactory dialogs_;
  CComPtr<IVyxSystem> system_;
  CComPtr<IAcq> acq_;
  CComPtr<IDevices> devices_;
  CComPtr<IConfig> config_;
  CComPtr<IScanList> scanList_;
  CComPtr<IDevice> first_;
  CComPtr<IDevice> second_;
  std::unique_ptr<lumetra::GridControl> control_;

 private:
  void CollectLeaves(QTreeWidgetItem* node, std::vector<std::pair<std::string, int>>& leaves) const {
    for (int i = 0; i < node->childCount(); ++i) {
      QTreeWidgetItem* child = node->child(i);
      const lumetra::MyItem* item = control_->Bindings().Item(lumetra::TagOf(child));
      if (item && item->gdRow > 0) leaves.emplace_back(child->text(0).toStdString(), item->gdRow);
      CollectLeaves(child, leaves);
    }
  }
};

}  // namespace grid_test
