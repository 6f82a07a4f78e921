// "Add Hardware": the user adds one signal source to one of the acquisition's
// devices: picks the device, the kind (analog input or output, digital I/O,
// counter, timer output), the hardware type from the device's catalogue and a
// free location, and presses Add. The host may keep types out of the list
// through the pre-display events. After an add the locations are read anew,
// so a location just used is offered no more; the dialog stays open. A
// Tremolux unit can also be configured from what the unit reports.
#pragma once

#include <vector>

#include "dialogs/hardware_dialog.h"

class QComboBox;
class QPushButton;

namespace lumetra {

class AddHardwareDialog final : public HardwareDialog {
  Q_OBJECT

 public:
  explicit AddHardwareDialog(ControlDialogEvents events);

  // An entry of a list: its text and the model value it stands for (0 for
  // the "Unavailable" and "Not Supported" placeholders).
  struct Entry {
    QString text;
    long value;
  };

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void SelectDevice(int position) override;
  void FillForKind() override { FillTypes(); }
  void NarrowToKind() override;
  void FillTypes();
  void FillLocations();
  void FillSecondary();
  void AddChosen();
  void ConfigureUnit();
  std::vector<Entry> ReadTypes(int kind);
  std::vector<Entry> ReadPrimary(int kind, long type) const;
  std::vector<Entry> ReadSecondary(int kind, int primaryPosition) const;

  QComboBox* primaryAddr_;
  QComboBox* secondaryAddr_;
  QPushButton* tremoTree_;
};

}  // namespace lumetra
