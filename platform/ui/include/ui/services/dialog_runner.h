// Runs a dialog modally.
#pragma once

class QDialog;

namespace ui {

class IDialogRunner {
 public:
  virtual ~IDialogRunner() = default;
  // Runs `dialog` until it closes; IDOK when it was accepted, else IDCANCEL.
  virtual int Run(QDialog& dialog) = 0;
};

}  // namespace ui
