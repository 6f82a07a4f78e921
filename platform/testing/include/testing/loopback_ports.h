// A pair of neighbouring loopback ports held for one test: the command port
// a simulated network unit listens on (50001 + 2n for port pair n) and the
// data port beside it that the driver listens on.
//
// Test programs run side by side under ctest, so "this port is free now" is
// not enough: another process may take it before the unit does. The pair is
// therefore held for the life of the object by sockets bound without
// SO_REUSEADDR, which keeps every other binder and every outgoing connection
// off it; once bound they switch SO_REUSEADDR on, which lets exactly the
// listeners that set it too - the simulated unit's and the driver host's -
// listen on the ports while they are held. Never listening themselves, the
// holding sockets take no connection.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <stdexcept>
#include <string>

namespace test_support {

class LoopbackPortPair {
 public:
  // Pairs from 100 up, clear of the default machine's pair 1 and of the
  // pairs units take from their key number; the search starts at a place
  // that depends on the process, so neighbours seldom try the same ports.
  LoopbackPortPair() {
    constexpr std::uint32_t kFirst = 100, kCount = 7600;  // data port of the last: 65,202
    const std::uint32_t start = static_cast<std::uint32_t>(::getpid()) * 7919u % kCount;
    for (std::uint32_t i = 0; i < kCount; ++i) {
      const std::uint32_t pair = kFirst + (start + i) % kCount;
      command_ = Hold(PortOf(pair));
      if (command_ < 0) continue;
      data_ = Hold(static_cast<std::uint16_t>(PortOf(pair) + 1));
      if (data_ >= 0) {
        pair_ = pair;
        return;
      }
      ::close(command_);
    }
    throw std::runtime_error("no free loopback port pair");
  }
  ~LoopbackPortPair() {
    ::close(command_);
    ::close(data_);
  }
  LoopbackPortPair(const LoopbackPortPair&) = delete;
  LoopbackPortPair& operator=(const LoopbackPortPair&) = delete;

  // The pair's index n, as the unit's "pair" setting and its key's
  // InterruptLevel name it.
  std::uint32_t pair() const { return pair_; }
  std::uint16_t commandPort() const { return PortOf(pair_); }
  std::uint16_t dataPort() const { return static_cast<std::uint16_t>(commandPort() + 1); }

 private:
  static std::uint16_t PortOf(std::uint32_t pair) { return static_cast<std::uint16_t>(50001 + 2 * pair); }

  // A socket bound to 127.0.0.1:port by this process alone, -1 when the port
  // is taken.
  static int Hold(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(port);
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int one = 1;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 ||
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0) {
      ::close(fd);
      return -1;
    }
    return fd;
  }

  std::uint32_t pair_ = 0;
  int command_ = -1;
  int data_ = -1;
};

// Whether something listens on 127.0.0.1:port (a connection is made and
// closed at once).
inline bool AcceptsOnLoopback(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return connected;
}

}  // namespace test_support
