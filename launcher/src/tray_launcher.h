// Tivorne, the tray launcher: it creates one instance of the remote-device
// server (ProgID "QuendoServer.QvnServer.1") and holds it while it runs, so
// this computer's devices are served; it sits in the notification area with
// a small menu (Run on startup, Help, Exit) and keeps the user's choice of
// running at logon in its autostart entry.
#pragma once

#include <QObject>
#include <QSystemTrayIcon>

#include <filesystem>
#include <string>

#include "com/com_ptr.h"
#include "com/wintypes.h"

namespace launcher {

// The menu's commands.
inline constexpr UINT kRunOnStartup = 1;
inline constexpr UINT kHelp = 2;
inline constexpr UINT kExit = 3;

class TrayLauncher : public QObject {
 public:
  // `autostartFile`: the entry "Run on startup" writes; `program`: what it starts.
  TrayLauncher(std::filesystem::path autostartFile, std::string program);
  ~TrayLauncher() override;

  // The start: the menu checked as the user last chose (checked the first
  // time), the icon shown, the server created and held, and the autostart
  // entry written to match the choice. A server that cannot be created is
  // reported; the launcher then stays in the tray without it and writes no
  // entry.
  void Load();

  // The icon was clicked: the left button pops up the menu and runs the
  // command chosen.
  void OnTrayActivated(QSystemTrayIcon::ActivationReason reason);
  void Run(UINT command);

  bool RunsOnStartup() const { return runOnStartup_; }
  bool HoldsServer() const { return server_ != nullptr; }
  const QSystemTrayIcon& tray() const { return tray_; }

 private:
  void ToggleRunOnStartup();
  void ShowHelp();
  void Exit();

  std::filesystem::path autostartFile_;
  std::string program_;
  bool runOnStartup_ = true;
  QSystemTrayIcon tray_;
  CComPtr<IUnknown> server_;
};

}  // namespace launcher
