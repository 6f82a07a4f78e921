#include "app/shell_open.h"

#include <QLocalSocket>

#include <utility>

#include "ui/display_com_error.h"

namespace explorer {
namespace {

// A path longer than this is not a path the shell hands over.
constexpr qint64 kLongestPath = 4096;
constexpr int kHandOverMs = 2000;

}  // namespace

QString ShellOpenSocketPath(const kernel::PrivateFolder& folder) {
  // Only in the private runtime folder: a name anywhere else (a relative one
  // lands in the shared temporary folder) could be another user's listener.
  if (!folder.usable()) return {};
  return QStringLiteral("/proc/self/fd/%1/brisel-open").arg(folder.fd());
}

bool ForwardShellOpen(const QString& path, const kernel::PrivateFolder& folder) {
  const QString socketPath = ShellOpenSocketPath(folder);
  if (socketPath.isEmpty()) return false;
  QLocalSocket socket;
  socket.connectToServer(socketPath);
  if (!socket.waitForConnected(kHandOverMs)) return false;
  const QByteArray bytes = path.toUtf8();
  if (bytes.size() > kLongestPath) return false;
  socket.write(bytes);
  socket.disconnectFromServer();
  return socket.state() == QLocalSocket::UnconnectedState || socket.waitForDisconnected(kHandOverMs);
}

ShellOpenServer::ShellOpenServer(std::function<void(const QString&)> open, kernel::PrivateFolder folder)
    : open_(std::move(open)), folder_(std::move(folder)) {
  const QString socketPath = ShellOpenSocketPath(folder_);
  if (socketPath.isEmpty()) return;
  server_.setSocketOptions(QLocalServer::UserAccessOption);
  // A socket left by an explorer that ended without closing it.
  QLocalServer::removeServer(socketPath);
  server_.listen(socketPath);
  QObject::connect(&server_, &QLocalServer::newConnection, [this] { takeConnection(); });
}

ShellOpenServer::~ShellOpenServer() { server_.close(); }

void ShellOpenServer::takeConnection() {
  while (QLocalSocket* socket = server_.nextPendingConnection()) {
    // The sender writes the path and hangs up: what came is the path.
    QObject::connect(socket, &QLocalSocket::disconnected, socket, [this, socket] {
      const QByteArray bytes = socket->readAll();
      socket->deleteLater();
      if (bytes.isEmpty() || bytes.size() > kLongestPath) return;
      ui::GuardSlot([&] { open_(QString::fromUtf8(bytes)); });
    });
    QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket] {
      if (socket->bytesAvailable() > kLongestPath) socket->abort();
    });
  }
}

}  // namespace explorer
