// "Remove Hardware": the user picks one existing signal source of one of the
// acquisition's devices (an analog input or output, a digital I/O card, a
// counter or a timer output) and asks for its removal. The dialog removes
// nothing itself: it asks the control (ControlDialogEvents::removeSignal),
// which removes the source and refreshes its display, and then lists the
// device's sources anew. It stays open until the user closes it.
#pragma once

#include <QDialog>

#include <vector>

#include "com/com_ptr.h"
#include "grid/control_dialogs.h"
#include "quendo/devices.h"

class QComboBox;
class QLabel;

namespace lumetra {

class RemoveHardwareDialog final : public QDialog, public ControlDialog {
  Q_OBJECT

 public:
  explicit RemoveHardwareDialog(ControlDialogEvents events);

  // The acquisition's devices; with none the dialog is not ready.
  void SetInput(IUnknown* input) override;
  bool Ready() const override { return ready_; }
  // Narrows the dialog to one kind: its caption names it and the kind list
  // is hidden.
  void SetSignalKind(SignalKind kind) override;
  void Show(bool modal) override;

 private:
  struct Source {
    QString name;
    QString primary;
    QString secondary;
  };
  void SelectDevice(int position);
  void LoadKinds();
  void FillSources();
  void ShowLocation();
  void RequestRemoval();
  std::vector<Source> ReadSources(int kind) const;

  ControlDialogEvents events_;
  CComPtr<IDevices> devices_;
  CComPtr<IDevice> device_;
  std::vector<Source> sources_;
  bool ready_ = false;
  int kind_ = 0;
  QComboBox* acqDevices_;
  QComboBox* deviceCollections_;
  QLabel* kindLabel_;
  QComboBox* supportedDevices_;
  QLabel* primary_;
  QLabel* secondary_;
};

}  // namespace lumetra
