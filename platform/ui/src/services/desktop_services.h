// The desktop's implementations of the services, each in its own file.
#pragma once

#include <string>

#include "ui/services/services.h"

namespace ui {

class QtMessageBox final : public IMessageBox {
 public:
  // The request's owner may be null, as AfxMessageBox passes none. Its flags arrive undecoded;
  // ButtonsOf derives the buttons, the default and the Escape answer from them.
  int Show(const MessageBoxRequest& request) override;
};

class QtFileDialog final : public IFileDialog {
 public:
  std::optional<std::string> Run(const FileDialogRequest& request) override;
};

// Starts `viewer` with the page's path as its one argument.
class DesktopHelpLauncher final : public IHelpLauncher {
 public:
  // The viewer is a program name or path, not a command line: it is started as it stands, so
  // options placed in it would be taken as part of the name.
  explicit DesktopHelpLauncher(std::string viewer = "xdg-open") : viewer_(std::move(viewer)) {}
  // False when the topic names no page, the page is not a regular file or the viewer cannot be
  // started. True says only that the viewer was started, as it runs detached.
  bool ShowTopic(std::string_view topic) override;

 private:
  std::string viewer_;
};

class QtBeep final : public IBeep {
 public:
  void Beep(DWORD frequencyHz, DWORD durationMs) override;
};

class ProcMemoryStatus final : public IMemoryStatus {
 public:
  std::optional<MemoryStatus> Read() override;
};

class QtPopupMenu final : public IPopupMenu {
 public:
  UINT Track(const PopupMenuRequest& request) override;
};

class QtDialogRunner final : public IDialogRunner {
 public:
  int Run(QDialog& dialog) override;
};

class QtPrintDialog final : public IPrintDialog {
 public:
  bool Print(QWidget* owner, QPrinter& printer) override;
  bool Setup(QWidget* owner, QPrinter& printer) override;
};

}  // namespace ui
