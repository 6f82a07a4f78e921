// For tests: services that record what the code asked for and answer as the
// test says, installed for the life of a RecordingServices object.
#pragma once

#include <QApplication>
#include <QDialog>
#include <QPrinter>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "ui/services/services.h"

namespace ui::testing {

// Answers from `answers` first, then the box's default button.
class RecordingMessageBox final : public IMessageBox {
 public:
  int Show(const MessageBoxRequest& request) override {
    shown.push_back(request);
    if (!answers.empty()) {
      const int answer = answers.front();
      answers.pop_front();
      return answer;
    }
    return ButtonsOf(request.flags).defaultButton;
  }
  std::vector<MessageBoxRequest> shown;
  std::deque<int> answers;
};

class RecordingFileDialog final : public IFileDialog {
 public:
  std::optional<std::string> Run(const FileDialogRequest& request) override {
    asked.push_back(request);
    return answer;
  }
  std::vector<FileDialogRequest> asked;
  std::optional<std::string> answer;  // nullopt: the user cancels
};

class RecordingHelpLauncher final : public IHelpLauncher {
 public:
  bool ShowTopic(std::string_view topic) override {
    topics.emplace_back(topic);
    return opens;
  }
  std::vector<std::string> topics;
  bool opens = true;
};

class RecordingBeep final : public IBeep {
 public:
  struct Sound {
    DWORD frequencyHz;
    DWORD durationMs;
  };
  void Beep(DWORD frequencyHz, DWORD durationMs) override { sounds.push_back({frequencyHz, durationMs}); }
  std::vector<Sound> sounds;
};

class FixedMemoryStatus final : public IMemoryStatus {
 public:
  std::optional<MemoryStatus> Read() override { return status; }
  std::optional<MemoryStatus> status = MemoryStatus{63, 4096ull << 20, 1515ull << 20};
};

// Answers `command` (0: the menu is dismissed).
class RecordingPopupMenu final : public IPopupMenu {
 public:
  UINT Track(const PopupMenuRequest& request) override {
    tracked.push_back(request);
    return command;
  }
  std::vector<PopupMenuRequest> tracked;
  UINT command = 0;
};

// Shows the dialog without a loop of its own, lets `script` work it as a
// user would, and closes it with Cancel when the script left it open.
class ScriptedDialogRunner final : public IDialogRunner {
 public:
  int Run(QDialog& dialog) override {
    titles.push_back(dialog.windowTitle().toStdString());
    dialog.setResult(QDialog::Rejected);
    dialog.show();
    QApplication::processEvents();
    if (script) script(dialog);
    if (dialog.isVisible()) dialog.reject();
    return dialog.result() == QDialog::Accepted ? IDOK : IDCANCEL;
  }
  std::vector<std::string> titles;
  std::function<void(QDialog&)> script;
};

// Records which print dialog was asked for and answers `accept`; an accepted
// print goes to `pdfFile` as PDF when one is named.
class RecordingPrintDialog final : public IPrintDialog {
 public:
  bool Print(QWidget*, QPrinter& printer) override {
    asked.emplace_back("print");
    if (accept && !pdfFile.empty()) {
      printer.setOutputFormat(QPrinter::PdfFormat);
      printer.setOutputFileName(QString::fromStdString(pdfFile));
    }
    return accept;
  }
  bool Setup(QWidget*, QPrinter&) override {
    asked.emplace_back("setup");
    return accept;
  }
  std::vector<std::string> asked;
  bool accept = true;
  std::string pdfFile;
};

class RecordingServices {
 public:
  RecordingServices()
      : scope_(Services{messageBox, fileDialog, helpLauncher, beep, memoryStatus, popupMenu, dialogRunner,
                        printDialog}) {}

  std::shared_ptr<RecordingMessageBox> messageBox = std::make_shared<RecordingMessageBox>();
  std::shared_ptr<RecordingFileDialog> fileDialog = std::make_shared<RecordingFileDialog>();
  std::shared_ptr<RecordingHelpLauncher> helpLauncher = std::make_shared<RecordingHelpLauncher>();
  std::shared_ptr<RecordingBeep> beep = std::make_shared<RecordingBeep>();
  std::shared_ptr<FixedMemoryStatus> memoryStatus = std::make_shared<FixedMemoryStatus>();
  std::shared_ptr<RecordingPopupMenu> popupMenu = std::make_shared<RecordingPopupMenu>();
  std::shared_ptr<ScriptedDialogRunner> dialogRunner = std::make_shared<ScriptedDialogRunner>();
  std::shared_ptr<RecordingPrintDialog> printDialog = std::make_shared<RecordingPrintDialog>();

 private:
  ScopedServices scope_;
};

}  // namespace ui::testing
