// What the views and the tree reach through the window shell, each as the
// small interface its side declared: the status bar and the child windows,
// the toolbar's acquisition box, the document's hints and modified flag, and
// the add-device and expansion-location dialogs.
#pragma once

#include <QVariant>

#include "dialogs/expansion_locations_dialog.h"
#include "dialogs/simulated_device_dialog.h"
#include "dialogs/system_devices_dialog.h"
#include "frame/main_frame.h"
#include "frame/main_status_bar.h"
#include "frame/main_toolbar.h"
#include "frame/project_views.h"
#include "tree/acquisition_box.h"
#include "tree/device_type_image.h"
#include "tree/document_link.h"
#include "tree/tree_dialogs.h"
#include "views/view_frame.h"

namespace explorer {

// Forwards to the main frame and its status bar, turning UTF-8 strings into QString and LONG
// values into the int that the bar takes. It holds a plain reference, so the frame must outlive
// it.
class FrameLink final : public ViewFrame {
 public:
  explicit FrameLink(CMainFrame& frame) : frame_(frame) {}
  void SetMessagePaneText(const std::string& text) override { frame_.SetMessageText(QString::fromStdString(text)); }
  void SetProgressRange(LONG lower, LONG upper) override {
    frame_.StatusBar().SetProgressRange(static_cast<int>(lower), static_cast<int>(upper));
  }
  void SetProgressPos(LONG position) override { frame_.StatusBar().SetProgressPos(static_cast<int>(position)); }
  void SetStatusText(const std::string& text) override {
    frame_.StatusBar().SetStatusText(QString::fromStdString(text));
  }
  void SetScanCountText(const std::string& text) override {
    frame_.StatusBar().SetScanText(QString::fromStdString(text));
  }
  void TileHorizontally() override { frame_.TileHorizontally(); }
  void ShowMaximisedOnTop(QWidget& view) override { frame_.ShowMaximisedOnTop(&view); }

 private:
  CMainFrame& frame_;
};

// Splits what the tree tells the document in two: hints go out through the context's callback,
// while the modified flag is set on the document itself.
class DocumentLinkOf final : public tree::DocumentLink {
 public:
  explicit DocumentLinkOf(ProjectContext& context) : doc_(context.document), send_(context.sendToAllViews) {}
  void UpdateAllViews(ViewHint hint) override { send_(hint); }
  void SetModifiedFlag(bool modified) override { doc_.SetModifiedFlag(modified); }

 private:
  CBriselDoc& doc_;
  CBriselDoc::SendHint send_;
};

// The toolbar's box: entry k for the acquisition whose Index is k + 1, each
// holding that acquisition's tree item.
class ToolbarAcquisitionBox final : public tree::AcquisitionBox {
 public:
  explicit ToolbarAcquisitionBox(QComboBox& box) : box_(box) {}
  // The entry is appended at the end, but its data goes to position index - 1. Both are the same
  // entry when acquisitions arrive in Index order: with two entries present, index 3 gives
  // position 2 of a count of 3.
  void AddAcquisition(const std::string& name, LONG index, QTreeWidgetItem* item) override {
    box_.addItem(QString::fromStdString(name));
    const int position = static_cast<int>(index - 1);
    if (position >= 0 && position < box_.count()) {
      // Stored before setCurrentIndex, so a slot that runs on that change can already read the
      // item. The box does not own the item; the pointer is good as long as the tree keeps it.
      box_.setItemData(position, QVariant::fromValue(static_cast<void*>(item)));
      box_.setCurrentIndex(position);
    }
  }
  // Changes the text alone, so the entry keeps its tree item. Index 1 is entry 0; an index outside
  // the box is ignored.
  void RenameAcquisition(const std::string& name, LONG index) override {
    const int position = static_cast<int>(index - 1);
    if (position >= 0 && position < box_.count()) box_.setItemText(position, QString::fromStdString(name));
  }
  // Null when nothing is selected, and also when the entry carries no item, since an empty
  // QVariant yields a null pointer. The type asked for must stay void*, as that is what
  // AddAcquisition stored.
  QTreeWidgetItem* GetSelectedItem() const override {
    const int position = box_.currentIndex();
    return position < 0 ? nullptr : static_cast<QTreeWidgetItem*>(box_.itemData(position).value<void*>());
  }
  // A position past the end clears the selection: 3 in a box of three entries becomes -1.
  void SetSelection(int position) override { box_.setCurrentIndex(position < box_.count() ? position : -1); }
  int GetSelection() const override { return box_.currentIndex(); }
  int GetCount() const override { return box_.count(); }
  void ResetAcquisitions() override { box_.clear(); }

 private:
  QComboBox& box_;
};

// Runs the shell's dialogs for the tree and copies their results into the tree's own structs,
// which keeps the dialog types out of the tree's interface.
class ShellTreeDialogs final : public tree::TreeDialogs {
 public:
  explicit ShellTreeDialogs(QWidget* parent) : parent_(parent) {}
  tree::AddDeviceResult RunSystemDevices(IVyxSystem* system, IAcq* acq) override {
    const AddedDevice added = RunSystemDevicesDialog(system, acq, tree::DeviceTypeImage, parent_);
    return {added.result, added.device};
  }
  tree::AddDeviceResult RunSimulatedDevice(IAcq* acq) override {
    const AddedDevice added = RunSimulatedDeviceDialog(acq, parent_);
    return {added.result, added.device};
  }
  tree::ExpansionLocation RunExpansionLocations(tree::ExpansionKind kind, IDevice* device) override {
    // The two ExpansionKind enums are matched by number alone, so an enumerator added or moved in
    // one needs the same change in the other.
    const ExpansionLocationChoice choice =
        RunExpansionLocationsDialog(device, static_cast<ExpansionKind>(static_cast<int>(kind)), parent_);
    return {choice.result, choice.selType, choice.primary, choice.secondary};
  }

 private:
  // Parent window for the dialogs; not owned, and it must still exist when one is run.
  QWidget* parent_;
};

}  // namespace explorer
