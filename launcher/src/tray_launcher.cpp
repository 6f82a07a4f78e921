#include "tray_launcher.h"

#include <QApplication>
#include <QCursor>
#include <QStyle>

#include "autostart_entry.h"
#include "com/class_factory.h"
#include "com/com_error.h"
#include "ui/display_com_error.h"
#include "ui/services/message_box.h"
#include "ui/services/services.h"

namespace launcher {

namespace {

constexpr const char* kTrayTip = "Win9x Quendo Server tivorne";
constexpr const char* kHelpCaption = "Quendo Server Tivorne for Windows 9x";
constexpr const char* kHelpText =
    "This program launches the Quendo Server Application for Windows 9x.\n"
    "Unlike Windows NT, Windows 9x requires that DCOM Servers must already\n"
    "be running before thay can be connected to remotely.  This program\n"
    "launches the Quendo server at startup.  To disable this feature, uncheck\n"
    "the option to Run the Server on Startup.";

}  // namespace

TrayLauncher::TrayLauncher(std::filesystem::path autostartFile, std::string program)
    : autostartFile_(std::move(autostartFile)), program_(std::move(program)) {
  tray_.setToolTip(QString::fromUtf8(kTrayTip));
  tray_.setIcon(QApplication::style()->standardIcon(QStyle::SP_ComputerIcon));
  connect(&tray_, &QSystemTrayIcon::activated, this,
          [this](QSystemTrayIcon::ActivationReason reason) { ui::GuardSlot([&] { OnTrayActivated(reason); }); });
}

TrayLauncher::~TrayLauncher() = default;

void TrayLauncher::Load() {
  // The user's last choice; the first start runs at logon.
  runOnStartup_ = ReadAutostartChoice(autostartFile_).value_or(true);
  tray_.show();
  ui::CatchComError([&] {
    CLSID clsid{};
    com::ThrowIfFailed(CLSIDFromProgID(u"QuendoServer.QvnServer.1", &clsid));
    CComPtr<IUnknown> server;
    com::ThrowIfFailed(
        CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IUnknown::iid, reinterpret_cast<void**>(&server)));
    server_ = server;
  });
  if (!server_) return;
  // Written anew at every start (the program may have moved), but always
  // with the choice the user made: a start never switches it back on.
  WriteAutostartEntry(autostartFile_, program_, runOnStartup_);
}

void TrayLauncher::OnTrayActivated(QSystemTrayIcon::ActivationReason reason) {
  if (reason != QSystemTrayIcon::Trigger) return;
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
  if (!WriteAutostartEntry(autostartFile_, program_, runOnStartup_)) {
    ui::MessageBox(nullptr, "The autostart entry " + autostartFile_.string() + " cannot be written.",
                   kHelpCaption, ui::MB_ICONEXCLAMATION);
  }
}

void TrayLauncher::ShowHelp() { ui::MessageBox(nullptr, kHelpText, kHelpCaption, ui::MB_ICONINFORMATION); }

void TrayLauncher::Exit() {
  // Releasing the server stops serving; then the program ends.
  server_.Release();
  tray_.hide();
  QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
}

}  // namespace launcher
