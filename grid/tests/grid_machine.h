// The grid widget on this process's own copy of the default simulated
// machine, reached as a host program reaches it (the model's class recorded
// by qvnregsvr, the system object created by CoCreateInstance) in the GUI's
// single-threaded apartment, with every message box recorded and the
// control's dialogs replaced by recording doubles.
#pragma once

#include <gtest/gtest.h>

#include <QTreeWidget>

#include <memory>
#include <string>
#include <vector>

#include "client_acquisition_test.h"
#include "com/ccombstr.h"
#include "grid/grid_control.h"
#include "grid/spreadsheet.h"
#include "binding/row_bindings.h"
#include "grid/testing/recording_dialogs.h"
#include "quendo/conditions.h"
#include "testing/qt_offscreen.h"
#include "tree/config_tree.h"
#include "ui/testing/recording_services.h"

namespace grid_test {

class GridMachineTest : public vorq::testing::ClientAcquisitionTest {
 protected:
  void SetUp() override {
    test_support::OffscreenApp();
    OpenAcquisition("quendo-grid", QVN_REGSVR);
    if (HasFatalFailure()) return;
    control_ = std::make_unique<lumetra::GridControl>();
    control_->SetPropertyDialogHost(&properties_);
    control_->SetControlDialogFactory(&dialogs_);
    control_->resize(1100, 420);
  }

  void TearDown() override {
    control_.reset();
    CloseAcquisition();
  }

  // Two boards: the first with three direct inputs, the second with two.
  void AddTwoBoards() {
    first_ = AddDevice(dtOstrane2000);
    second_ = AddDevice(dtOstrane2000);
    for (DeviceBaseChannel base : {dbcVyxChannel0, dbcVyxChannel1, dbcVyxChannel2}) AddInput(first_, aitDirect, base);
    for (DeviceBaseChannel base : {dbcVyxChannel0, dbcVyxChannel1}) AddInput(second_, aitDirect, base);
  }

  // Start `item` (from 1) of a scan-list entry.
  static CComPtr<IStart> StartOf(IScannable* entry, LONG item) {
    CComPtr<IStarts> starts;
    EXPECT_EQ(entry->get_Starts(&starts), S_OK);
    CComPtr<IStart> start;
    if (starts) {
      EXPECT_EQ(starts->get_Item(item, &start), S_OK);
    }
    return start;
  }

  // A level start's level: its first parameter.
  static CComPtr<IParameter> LevelOf(IStart* start) {
    CComPtr<IParameters> parameters;
    EXPECT_EQ(start->get_Parameters(&parameters), S_OK);
    CComPtr<IParameter> level;
    if (parameters) {
      EXPECT_EQ(parameters->get_Item(1, &level), S_OK);
    }
    return level;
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

  ui::testing::RecordingServices services_;
  lumetra::testing::RecordingPropertyDialogHost properties_;
  lumetra::testing::RecordingControlDialogFactory dialogs_;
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
