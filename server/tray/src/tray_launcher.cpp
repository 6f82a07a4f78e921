#include "tray_launcher.h"

#include <QApplication>
#include <QCursor>
#include <QStyle>

#include <cstdio>

#include "autostart_entry.h"
#include "com/class_factory.h"
#include "ownership/shown_value.h"
#include "com/com_error.h"
#include "ui/display_com_error.h"
#include "ui/services/message_box.h"
#include "ui/services/services.h"
#include "remote/server_class.h"

namespace launcher {

namespace {

constexpr const char* kTrayTip = "Win9x Quendo Server tivorne";
constexpr const char* kHelpCaption = "Quendo Server Tivorne for Windows 9x";
// Two paragraphs, each one line for the box to wrap at its own width: hard
// breaks within them would leave a word or two on lines of their own.
constexpr const char* kHelpText =
    "This program launches the Quendo Server Application for Windows 9x.\n\n"
    "Unlike Windows NT, Windows 9x requires that DCOM Servers must already "
    "be running before thay can be connected to remotely.  This program "
    "launches the Quendo server at startup.  To disable this feature, uncheck "
    "the option to Run the Server on Startup.";
constexpr const char* kNoTrayText =
    "This desktop has no system tray, so the launcher has nowhere to show its icon and menu and ends.\n"
    "To serve this computer's devices without it, run quendo-server.";

// Said in a box and on the standard error, for a start from a terminal.
void Report(const std::string& text) {
  std::fprintf(stderr, "tivorne: %s\n", text.c_str());
  ui::MessageBox(nullptr, text, kHelpCaption, ui::MB_ICONEXCLAMATION);
}

}  // namespace

std::string TrayLauncher::EntryFailureText(const std::string& fault) const {
  return "The autostart entry " + ownership::ShownValue(autostartEntry_.path().native()) +
         " cannot be written, so \"Run on startup\" is not kept: " + fault + ".";
}

TrayLauncher::TrayLauncher(ownership::StatePath autostartEntry, std::string program)
    : autostartEntry_(std::move(autostartEntry)), program_(std::move(program)) {
  tray_.setToolTip(QString::fromUtf8(kTrayTip));
  tray_.setIcon(QApplication::style()->standardIcon(QStyle::SP_ComputerIcon));
  connect(&tray_, &QSystemTrayIcon::activated, this,
          [this](QSystemTrayIcon::ActivationReason reason) { ui::GuardSlot([&] { OnTrayActivated(reason); }); });
}

TrayLauncher::~TrayLauncher() = default;

bool TrayLauncher::Start(bool trayAvailable) {
  if (!trayAvailable) {
    Report(kNoTrayText);
    return false;
  }
  return Load();
}

bool TrayLauncher::Load() {
  // The user's last choice; the first start runs at logon.
  runOnStartup_ = ReadAutostartChoice(autostartEntry_).value_or(true);
  CLSID clsid{};
  if (FAILED(CLSIDFromProgID(remote::kServerProgId, &clsid))) {
    Report(remote::UnregisteredServerText());
    return false;
  }
  tray_.show();
  ui::CatchComError([&] {
    CComPtr<IUnknown> server;
    com::ThrowIfFailed(
        CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IUnknown::iid, reinterpret_cast<void**>(&server)));
    server_ = server;
  });
  if (!server_) {
    tray_.hide();
    return false;
  }
  // Written anew at every start (the program may have moved), but always
  // with the choice the user made: a start never switches it back on.
  if (const std::string fault = WriteAutostartEntry(autostartEntry_, program_, runOnStartup_); !fault.empty()) {
    Report(EntryFailureText(fault));
  }
  return true;
}

void TrayLauncher::OnTrayActivated(QSystemTrayIcon::ActivationReason reason) {
  if (reason != QSystemTrayIcon::Trigger && reason != QSystemTrayIcon::Context) return;
  ui::PopupMenuRequest menu;
  menu.screenPosition = QCursor::pos();
  menu.items = {{kRunOnStartup, "&Run on startup", true, runOnStartup_},
                {kHelp, "&Help"},
                {0, ""},
                {kExit, "&Exit"}};
  Run(ui::CurrentServices().popupMenu->Track(menu));
}

void TrayLauncher::Run(UINT command) {
  switch (command) {
    case kRunOnStartup:
      ToggleRunOnStartup();
      break;
    case kHelp:
      ShowHelp();
      break;
    case kExit:
      Exit();
      break;
    default:
      break;
  }
}

void TrayLauncher::ToggleRunOnStartup() {
  runOnStartup_ = !runOnStartup_;
  if (const std::string fault = WriteAutostartEntry(autostartEntry_, program_, runOnStartup_); !fault.empty()) {
    ui::MessageBox(nullptr, EntryFailureText(fault), kHelpCaption, ui::MB_ICONEXCLAMATION);
  }
}

void TrayLauncher::ShowHelp() { ui::MessageBox(nullptr, kHelpText, kHelpCaption, ui::MB_ICONINFORMATION); }

void TrayLauncher::Exit() {
  // Releasing the server stops serving; then the program ends. Exit runs
  // inside the icon's own mouse handler: hiding the icon there takes away
  // the window whose event is still being delivered, so the icon goes, and
  // the program with it, once the handler has returned.
  server_.Release();
  QMetaObject::invokeMethod(
      this,
      [this] {
        tray_.hide();
        QCoreApplication::quit();
      },
      Qt::QueuedConnection);
}

}  // namespace launcher
