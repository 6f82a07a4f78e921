#include "kernel/tcp.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <new>

#include "kernel/clock.h"
#include "ownership/peer_owner.h"

namespace kernel {

struct TcpConnection {
  int fd;
  ULONG peer;
};

struct TcpListener {
  int fd;
  ULONG address;
  USHORT port;
  std::atomic<bool> stopped{false};
};

namespace {

using SteadyClock = std::chrono::steady_clock;

SteadyClock::time_point DeadlineAfter(ULONG timeoutMs) {
  return SteadyClock::now() + ToRealDuration(static_cast<std::int64_t>(timeoutMs) * kTicksPerMillisecond);
}

// Waits for the events until the deadline: 1 ready, 0 timed out, -1 error.
int WaitFor(int fd, short events, SteadyClock::time_point deadline, short* revents) {
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now());
    const int ms = left.count() <= 0 ? 0 : static_cast<int>(std::min<long long>(left.count() + 1, 1 << 30));
    pollfd entry{fd, events, 0};
    const int result = poll(&entry, 1, ms);
    if (result < 0 && errno == EINTR) continue;
    if (result > 0) *revents = entry.revents;
    if (result == 0 && SteadyClock::now() < deadline) continue;
    return result;
  }
}

NTSTATUS FromErrno(int error) {
  switch (error) {
    case ECONNREFUSED:
      return STATUS_CONNECTION_REFUSED;
    case EHOSTUNREACH:
    case ENETUNREACH:
      return STATUS_HOST_UNREACHABLE;
    case ETIMEDOUT:
      return STATUS_IO_TIMEOUT;
    case ECONNRESET:
    case EPIPE:
      return STATUS_CONNECTION_RESET;
    case EADDRINUSE:
      return STATUS_ADDRESS_ALREADY_EXISTS;
    case ENOTCONN:
      return STATUS_CONNECTION_DISCONNECTED;
    case EMFILE:
    case ENFILE:
    case ENOBUFS:
    case ENOMEM:
      return STATUS_INSUFFICIENT_RESOURCES;
    default:
      return STATUS_UNSUCCESSFUL;
  }
}

sockaddr_in SocketAddress(ULONG address, USHORT port) {
  sockaddr_in socketAddress{};
  socketAddress.sin_family = AF_INET;
  socketAddress.sin_addr.s_addr = htonl(address);
  socketAddress.sin_port = htons(port);
  return socketAddress;
}

int NewSocket() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  return fd;
}

NTSTATUS Wrap(int fd, ULONG peer, TcpConnection** connection) {
  const int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
  auto* wrapped = new (std::nothrow) TcpConnection{fd, peer};
  if (!wrapped) {
    close(fd);
    return STATUS_INSUFFICIENT_RESOURCES;
  }
  *connection = wrapped;
  return STATUS_SUCCESS;
}

}  // namespace

NTSTATUS TcpConnect(ULONG address, USHORT port, ULONG timeoutMs, TcpConnection** connection) {
  if (!connection) return STATUS_INVALID_PARAMETER;
  *connection = nullptr;
  const int fd = NewSocket();
  if (fd < 0) return FromErrno(errno);
  const sockaddr_in peer = SocketAddress(address, SimulatedNetworkPort(port));
  if (connect(fd, reinterpret_cast<const sockaddr*>(&peer), sizeof(peer)) != 0 && errno != EINPROGRESS) {
    const int error = errno;
    close(fd);
    return FromErrno(error);
  }
  short revents = 0;
  const int ready = WaitFor(fd, POLLOUT, DeadlineAfter(timeoutMs), &revents);
  int error = 0;
  socklen_t length = sizeof(error);
  if (ready <= 0 || getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) {
    const NTSTATUS status = ready == 0 ? STATUS_IO_TIMEOUT : FromErrno(error ? error : errno);
    close(fd);
    return status;
  }
  return Wrap(fd, address, connection);
}

NTSTATUS TcpListen(ULONG address, USHORT port, TcpListener** listener) {
  if (!listener) return STATUS_INVALID_PARAMETER;
  *listener = nullptr;
  const int fd = NewSocket();
  if (fd < 0) return FromErrno(errno);
  const int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
  sockaddr_in local = SocketAddress(address, port != 0 ? SimulatedNetworkPort(port) : port);
  socklen_t length = sizeof(local);
  if (bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof(local)) != 0 || listen(fd, 8) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0) {
    const int error = errno;
    close(fd);
    return FromErrno(error);
  }
  auto* made = new (std::nothrow) TcpListener;
  if (!made) {
    close(fd);
    return STATUS_INSUFFICIENT_RESOURCES;
  }
  made->fd = fd;
  made->address = ntohl(local.sin_addr.s_addr);
  made->port = port != 0 ? port : ntohs(local.sin_port);
  *listener = made;
  return STATUS_SUCCESS;
}

USHORT TcpListenerPort(const TcpListener* listener) { return listener ? listener->port : 0; }

ULONG TcpListenerAddress(const TcpListener* listener) { return listener ? listener->address : 0; }

NTSTATUS TcpAccept(TcpListener* listener, ULONG timeoutMs, ULONG expectedPeer, TcpConnection** connection) {
  if (!listener || !connection) return STATUS_INVALID_PARAMETER;
  *connection = nullptr;
  const auto deadline = DeadlineAfter(timeoutMs);
  for (;;) {
    if (listener->stopped.load()) return STATUS_CANCELLED;
    short revents = 0;
    const int ready = WaitFor(listener->fd, POLLIN, deadline, &revents);
    if (listener->stopped.load()) return STATUS_CANCELLED;
    if (ready == 0) return STATUS_IO_TIMEOUT;
    if (ready < 0) return FromErrno(errno);
    sockaddr_in peer{};
    socklen_t length = sizeof(peer);
    const int fd = accept4(listener->fd, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == ECONNABORTED || errno == EINTR) continue;
      return FromErrno(errno);
    }
    const ULONG address = ntohl(peer.sin_addr.s_addr);
    // Every local user shares loopback: a peer of this host is taken only
    // when its socket is this user's.
    if ((expectedPeer != 0 && address != expectedPeer) || !ownership::PeerMayUseThisUsersListener(fd)) {
      close(fd);
      continue;
    }
    return Wrap(fd, address, connection);
  }
}

void TcpStopListening(TcpListener* listener) {
  if (!listener) return;
  listener->stopped.store(true);
  shutdown(listener->fd, SHUT_RDWR);  // wakes a blocked accept
}

void TcpCloseListener(TcpListener* listener) {
  if (!listener) return;
  close(listener->fd);
  delete listener;
}

NTSTATUS TcpSend(TcpConnection* connection, const void* data, ULONG length, ULONG timeoutMs) {
  if (!connection || (!data && length)) return STATUS_INVALID_PARAMETER;
  const auto deadline = DeadlineAfter(timeoutMs);
  const auto* bytes = static_cast<const char*>(data);
  ULONG sent = 0;
  while (sent < length) {
    const ssize_t result = send(connection->fd, bytes + sent, length - sent, MSG_NOSIGNAL);
    if (result > 0) {
      sent += static_cast<ULONG>(result);
      continue;
    }
    if (result < 0 && errno == EINTR) continue;
    if (result < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return FromErrno(errno);
    short revents = 0;
    const int ready = WaitFor(connection->fd, POLLOUT, deadline, &revents);
    if (ready == 0) return STATUS_IO_TIMEOUT;
    if (ready < 0) return FromErrno(errno);
  }
  return STATUS_SUCCESS;
}

namespace {

NTSTATUS ReceiveUntil(TcpConnection* connection, char* buffer, ULONG length, SteadyClock::time_point deadline,
                      ULONG* received) {
  *received = 0;
  for (;;) {
    const ssize_t result = recv(connection->fd, buffer, length, 0);
    if (result > 0) {
      *received = static_cast<ULONG>(result);
      return STATUS_SUCCESS;
    }
    if (result == 0) return STATUS_GRACEFUL_DISCONNECT;
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return FromErrno(errno);
    short revents = 0;
    const int ready = WaitFor(connection->fd, POLLIN, deadline, &revents);
    if (ready == 0) return STATUS_IO_TIMEOUT;
    if (ready < 0) return FromErrno(errno);
  }
}

}  // namespace

NTSTATUS TcpReceive(TcpConnection* connection, void* buffer, ULONG length, ULONG timeoutMs, ULONG* received) {
  ULONG ignored;
  if (!received) received = &ignored;
  *received = 0;
  if (!connection || !buffer || length == 0) return STATUS_INVALID_PARAMETER;
  return ReceiveUntil(connection, static_cast<char*>(buffer), length, DeadlineAfter(timeoutMs), received);
}

NTSTATUS TcpReceiveAll(TcpConnection* connection, void* buffer, ULONG length, ULONG timeoutMs, ULONG* received) {
  ULONG ignored;
  if (!received) received = &ignored;
  *received = 0;
  if (!connection || (!buffer && length)) return STATUS_INVALID_PARAMETER;
  const auto deadline = DeadlineAfter(timeoutMs);
  auto* bytes = static_cast<char*>(buffer);
  while (*received < length) {
    ULONG got = 0;
    const NTSTATUS status = ReceiveUntil(connection, bytes + *received, length - *received, deadline, &got);
    if (!NT_SUCCESS(status)) return status;
    *received += got;
  }
  return STATUS_SUCCESS;
}

ULONG TcpPeerAddress(const TcpConnection* connection) { return connection ? connection->peer : 0; }

namespace {
bool LocalName(const TcpConnection* connection, sockaddr_in* local) {
  socklen_t length = sizeof(*local);
  return connection && getsockname(connection->fd, reinterpret_cast<sockaddr*>(local), &length) == 0 &&
         local->sin_family == AF_INET;
}
}  // namespace

USHORT TcpLocalPort(const TcpConnection* connection) {
  sockaddr_in local{};
  return LocalName(connection, &local) ? ntohs(local.sin_port) : 0;
}

ULONG TcpLocalAddress(const TcpConnection* connection) {
  sockaddr_in local{};
  return LocalName(connection, &local) ? ntohl(local.sin_addr.s_addr) : 0;
}

void TcpDisconnect(TcpConnection* connection) {
  if (connection) shutdown(connection->fd, SHUT_RDWR);
}

void TcpRelease(TcpConnection* connection) {
  if (connection) shutdown(connection->fd, SHUT_WR);
}

void TcpClose(TcpConnection* connection) {
  if (!connection) return;
  close(connection->fd);
  delete connection;
}

}  // namespace kernel
