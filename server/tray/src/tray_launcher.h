// Tivorne, the tray launcher: it creates one instance of the remote-device
// server (ProgID "QuendoServer.QvnServer.1") and holds it while it runs, so
// this computer's devices are served; it sits in the notification area with
// a small menu (Run on startup, Help, Exit) and keeps the user's choice of
// running at logon in its autostart entry. Without a server or a tray to sit
// in it has nothing to do: it says why and ends.
#pragma once

#include <QObject>
#include <QSystemTrayIcon>

#include <string>

#include "com/com_ptr.h"
#include "ownership/state_path.h"
#include "wintypes/wintypes.h"

namespace launcher {

// The menu's commands.
inline constexpr UINT kRunOnStartup = 1;
inline constexpr UINT kHelp = 2;
inline constexpr UINT kExit = 3;

class TrayLauncher : public QObject {
 public:
  // `autostartEntry`: the entry "Run on startup" writes (autostart_entry.h);
  // `program`: what it starts.
  TrayLauncher(ownership::StatePath autostartEntry, std::string program);
  ~TrayLauncher() override;

  // The program's start: with no system tray to sit in (`trayAvailable`
  // false) it says so and answers false, creating nothing; else Load().
  bool Start(bool trayAvailable);

  // The start: the menu checked as the user last chose (checked the first
  // time), the icon shown, the server created and held, and the autostart
  // entry written to match the choice. A server that cannot be created (its
  // class not registered, or serving refused) is reported, no entry is
  // written and the answer is false: the program then ends. An entry that
  // cannot be read or written (its folder not the user's alone) is reported
  // and the server held all the same.
  bool Load();

  // The icon was clicked: the left button, or the right one as Linux trays
  // expect, pops up the menu and runs the command chosen.
  void OnTrayActivated(QSystemTrayIcon::ActivationReason reason);
  void Run(UINT command);

  bool RunsOnStartup() const { return runOnStartup_; }
  bool HoldsServer() const { return server_ != nullptr; }
  const QSystemTrayIcon& tray() const { return tray_; }

 private:
  void ToggleRunOnStartup();
  // What is said when the entry cannot be written, for `fault`.
  std::string EntryFailureText(const std::string& fault) const;
  void ShowHelp();
  void Exit();

  ownership::StatePath autostartEntry_;
  std::string program_;
  bool runOnStartup_ = true;
  QSystemTrayIcon tray_;
  CComPtr<IUnknown> server_;
};

}  // namespace launcher
