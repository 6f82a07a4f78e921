// The shell's "open" of a project file, in place of the platform's DDE: a
// second start of the program with a file hands the path to the explorer
// already running (over a socket only this user can reach) and ends; the
// running one opens it as it opens a dropped file.
#pragma once

#include <QLocalServer>
#include <QString>

#include <functional>
#include <memory>

namespace explorer {

// Where this user's running explorer listens: in the private runtime
// folder, and empty without one (then there is no hand-over).
QString ShellOpenSocketPath();

// Hands `path` to the running explorer. False when none listens (or it did
// not take the path, or there is no socket path): the caller then starts
// and opens it itself.
bool ForwardShellOpen(const QString& path, const QString& socketPath = ShellOpenSocketPath());

// Listens while it lives (not at all on an empty path); each connection
// delivers one path to `open`.
class ShellOpenServer {
 public:
  explicit ShellOpenServer(std::function<void(const QString&)> open,
                           const QString& socketPath = ShellOpenSocketPath());
  ~ShellOpenServer();
  ShellOpenServer(const ShellOpenServer&) = delete;
  ShellOpenServer& operator=(const ShellOpenServer&) = delete;

  bool listening() const { return server_.isListening(); }

 private:
  void takeConnection();

  std::function<void(const QString&)> open_;
  QLocalServer server_;
};

}  // namespace explorer
