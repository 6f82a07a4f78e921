// A loopback TCP relay between a client and a server, which a test can cut
// as a network cable is pulled: both connections end at once.
#pragma once

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <thread>

namespace remote_test {

// Listens on a loopback port the kernel picks and copies bytes both ways between the one
// connection it accepts and the target port. The constructor starts a thread that does all the
// copying; Cut, called from another thread, reaches it through the atomic descriptors and flag.
// Destruction cuts, wakes a pending accept and joins.
class TcpRelay {
 public:
  explicit TcpRelay(std::uint16_t target) : target_(target) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = Loopback(0);
    ::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    ::listen(listener_, 4);
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Relay(); });
  }
  ~TcpRelay() {
    Cut();
    ::shutdown(listener_, SHUT_RDWR);
    // Joined before the listener is closed, so the thread cannot call accept on a descriptor
    // number already given back.
    thread_.join();
    ::close(listener_);
  }

  std::uint16_t port() const { return port_; }
  // Ends the relayed connection (and any later one).
  void Cut() {
    // Set before the descriptors are read, while Relay stores them before testing the flag:
    // whichever comes first, one side sees the other.
    cut_ = true;
    for (const int fd : {client_.load(), server_.load()}) {
      if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
    }
  }

 private:
  static sockaddr_in Loopback(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
  }

  void Relay() {
    const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) return;
    const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in address = Loopback(target_);
    client_ = client;
    server_ = server;
    if (!cut_ && ::connect(server, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
      pollfd ends[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
      char buffer[65536];
      while (!cut_ && ::poll(ends, 2, -1) > 0) {
        bool open = true;
        for (int i = 0; i < 2 && open; ++i) {
          if (ends[i].revents == 0) continue;
          const ssize_t n = ::recv(ends[i].fd, buffer, sizeof buffer, 0);
          // Data from end 0 goes to end 1 and the reverse; end of stream (n is 0), an error or a
          // short send ends both directions.
          open = n > 0 && ::send(ends[1 - i].fd, buffer, static_cast<std::size_t>(n), MSG_NOSIGNAL) == n;
        }
        if (!open) break;
      }
    }
    ::shutdown(client, SHUT_RDWR);
    ::shutdown(server, SHUT_RDWR);
    client_ = -1;
    server_ = -1;
    ::close(client);
    ::close(server);
  }

  std::uint16_t target_;
  std::uint16_t port_ = 0;
  int listener_ = -1;
  std::atomic<int> client_{-1};
  std::atomic<int> server_{-1};
  std::atomic<bool> cut_{false};
  std::thread thread_;
};

}  // namespace remote_test
