// "Add Hardware": the user adds one signal source to one of the acquisition's
// devices: picks the device, the kind (analog input or output, digital I/O,
// counter, timer output), the hardware type from the device's catalogue and a
// free location, and presses Add. The host may keep types out of the list
// through the pre-display events. After an add the locations are read anew,
// so a location just used is offered no more; the dialog stays open. A
// Tremolux unit can also be configured from what the unit reports.
#pragma once

#include <QDialog>

#include <vector>

#include "com/com_ptr.h"
#include "grid/control_dialogs.h"
#include "quendo/devices.h"

class QComboBox;
class QLabel;
class QPushButton;

namespace lumetra {

class AddHardwareDialog final : public QDialog, public ControlDialog {
  Q_OBJECT

 public:
  explicit AddHardwareDialog(ControlDialogEvents events);

  void SetInput(IUnknown* input) override;  // the acquisition's devices
  bool Ready() const override { return ready_; }
  void SetSignalKind(SignalKind kind) override;
  void Show(bool modal) override;

  // An entry of a list: its text and the model value it stands for (0 for
  // the "Unavailable" and "Not Supported" placeholders).
  struct Entry {
    QString text;
    long value;
  };

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void SelectDevice(int position);
  void LoadKinds();
  void FillTypes();
  void FillLocations();
  void FillSecondary();
  void AddChosen();
  void ConfigureUnit();
  // Runs a step; a failure ends it and is told through the error event.
  template <class Step>
  void Reported(Step step);

  std::vector<Entry> ReadTypes(int kind);
  std::vector<Entry> ReadPrimary(int kind, long type) const;
  std::vector<Entry> ReadSecondary(int kind, int primaryPosition) const;

  ControlDialogEvents events_;
  CComPtr<IDevices> devices_;
  CComPtr<IDevice> device_;
  bool ready_ = false;
  int kind_ = 0;
  QComboBox* acqDevices_;
  QLabel* kindLabel_;
  QComboBox* deviceCollections_;
  QComboBox* supportedDevices_;
  QComboBox* primaryAddr_;
  QComboBox* secondaryAddr_;
  QPushButton* tremoTree_;
};

}  // namespace lumetra
