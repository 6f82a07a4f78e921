// The shell's "open" of a project file, in place of the platform's DDE: a
// second start of the program with a file hands the path to the explorer
// already running (over a socket only this user can reach) and ends; the
// running one opens it as it opens a dropped file.
#pragma once

#include <QLocalServer>
#include <QString>

#include <functional>
#include <memory>

#include "kernel/file_lock.h"

namespace explorer {

// Where this user's running explorer listens: a socket in the private
// runtime folder `folder`, named through the folder's descriptor (so the
// name is short wherever the folder lies, and reaches no other folder put
// in its place); empty without a folder (then there is no hand-over). The
// name holds while `folder` is open.
QString ShellOpenSocketPath(const kernel::PrivateFolder& folder);

// Hands `path` to the running explorer. False when none listens (or it did
// not take the path, or there is no private folder): the caller then starts
// and opens it itself.
bool ForwardShellOpen(const QString& path, const kernel::PrivateFolder& folder = kernel::RuntimeFolder());

// Listens while it lives (not at all without a private folder); each
// connection delivers one path to `open`.
class ShellOpenServer {
 public:
  explicit ShellOpenServer(std::function<void(const QString&)> open,
                           kernel::PrivateFolder folder = kernel::RuntimeFolder());
  ~ShellOpenServer();
  ShellOpenServer(const ShellOpenServer&) = delete;
  ShellOpenServer& operator=(const ShellOpenServer&) = delete;

  bool listening() const { return server_.isListening(); }

 private:
  void takeConnection();

  std::function<void(const QString&)> open_;
  kernel::PrivateFolder folder_;  // open while the server's socket is named through it
  QLocalServer server_;
};

}  // namespace explorer
