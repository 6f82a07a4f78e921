// "Remove Hardware": the user picks one existing signal source of one of the
// acquisition's devices (an analog input or output, a digital I/O card, a
// counter or a timer output) and asks for its removal. The dialog removes
// nothing itself: it asks the control (ControlDialogEvents::removeSignal),
// which removes the source and refreshes its display, and then lists the
// device's sources anew. It stays open until the user closes it.
#pragma once

#include <vector>

#include "dialogs/hardware_dialog.h"

class QLabel;

namespace lumetra {

class RemoveHardwareDialog final : public HardwareDialog {
  Q_OBJECT

 public:
  explicit RemoveHardwareDialog(ControlDialogEvents events);

 private:
  struct Source {
    QString name;
    QString primary;
    QString secondary;
  };
  void SelectDevice(int position) override;
  void FillForKind() override { FillSources(); }
  void FillSources();
  void ShowLocation();
  void RequestRemoval();
  std::vector<Source> ReadSources(int kind) const;

  std::vector<Source> sources_;
  QLabel* primary_;
  QLabel* secondary_;
};

}  // namespace lumetra
