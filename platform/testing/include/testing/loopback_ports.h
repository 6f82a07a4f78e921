// Loopback ports a test holds. Every test program's simulated network lies
// on a block of ports the program holds (src/numbered_network.cpp): port
// pair n, whose command port the drivers number 50001 + 2n, lies on
// HostCommandPort(n). A LoopbackPortPair is one more pair held for one test:
// the command port a simulated network unit listens on and the data port
// beside it that the driver listens on.
//
// Test programs run side by side under ctest, so "this port is free now" is
// not enough: another process may take it before the unit does. Ports are
// therefore held for the life of the object by sockets bound without
// SO_REUSEADDR, which keeps every other binder and every outgoing connection
// off them; once bound they switch SO_REUSEADDR on, which lets exactly the
// listeners that set it too - the simulated unit's and the driver host's -
// listen on the ports while they are held. Never listening themselves, the
// holding sockets take no connection.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

namespace test_support {

// Port pair 0's command port as the drivers number it.
inline constexpr int kNumberedFirstPort = 50001;
// The pairs of the block every test program holds: 0 to 15.
inline constexpr std::uint32_t kProgramNetworkPairs = 16;
// Where the programs' blocks lie: below the ports of outgoing connections
// (from 32,768), whose closed connections linger for a minute on ports all
// over their range, and below the users' own networks (from 20,001); the
// pairs tests hold lie above the blocks, below the users' networks too.
inline constexpr unsigned kProgramBlocksStart = 2001, kProgramBlocksEnd = 10001, kHeldPairsEnd = 20001;

// Where pair n's command port lies on this host: moved by QUENDO_PORT_SHIFT
// (negative: down) as kernel::SimulatedNetworkPort moves it.
inline std::uint16_t HostCommandPort(std::uint32_t pair) {
  const char* shift = std::getenv("QUENDO_PORT_SHIFT");
  const unsigned long moved = shift ? std::strtoul(shift, nullptr, 10) : 0;
  return static_cast<std::uint16_t>(kNumberedFirstPort + 2 * pair + moved);
}

// A socket bound to 127.0.0.1:port by this process alone (then open to the
// listeners that set SO_REUSEADDR), -1 when the port is taken.
inline int HoldLoopbackPort(std::uint16_t port) {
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

class LoopbackPortPair {
 public:
  // `pairs` neighbouring pairs (one by default) above the program's block
  // and below the users' networks (on an unmoved network: above pair 15,
  // where the ports end), whose numbers a machine description takes (up to
  // 7,766); the search starts at a place that depends on the process, so
  // neighbours seldom try the same ports.
  explicit LoopbackPortPair(std::uint32_t pairs = 1) {
    const unsigned base = HostCommandPort(0);
    const unsigned end = base < kHeldPairsEnd ? kHeldPairsEnd : 65535;
    const std::uint32_t room = (end - 1 - base) / 2;
    const std::uint32_t last = room < 7766u ? room : 7766u;
    if (pairs == 0 || last + 1 < kProgramNetworkPairs + pairs) throw std::runtime_error("no room for the pairs asked");
    const std::uint32_t count = last + 2 - kProgramNetworkPairs - pairs;
    const std::uint32_t start = static_cast<std::uint32_t>(::getpid()) * 7919u % count;
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::uint32_t pair = kProgramNetworkPairs + (start + i) % count;
      if (holdAll(HostCommandPort(pair), 2 * pairs)) {
        pair_ = pair;
        commandPort_ = HostCommandPort(pair);
        return;
      }
    }
    throw std::runtime_error("no free loopback port pair");
  }
  ~LoopbackPortPair() {
    for (const int fd : held_) ::close(fd);
  }
  LoopbackPortPair(const LoopbackPortPair&) = delete;
  LoopbackPortPair& operator=(const LoopbackPortPair&) = delete;

  // The (first) pair's index n, as the unit's "pair" setting and its key's
  // InterruptLevel name it.
  std::uint32_t pair() const { return pair_; }
  // Where its ports lie on this host (the first pair's).
  std::uint16_t commandPort() const { return commandPort_; }
  std::uint16_t dataPort() const { return static_cast<std::uint16_t>(commandPort_ + 1); }

 private:
  // Holds `count` ports from `first` on, all or none.
  bool holdAll(unsigned first, unsigned count) {
    for (unsigned port = first; port < first + count; ++port) {
      const int fd = HoldLoopbackPort(static_cast<std::uint16_t>(port));
      if (fd < 0) {
        for (const int held : held_) ::close(held);
        held_.clear();
        return false;
      }
      held_.push_back(fd);
    }
    return true;
  }

  std::uint32_t pair_ = 0;
  std::uint16_t commandPort_ = 0;
  std::vector<int> held_;
};

// The simulated network unmoved for the object's life (QUENDO_PORT_SHIFT 0),
// for a test that places its ports itself - listeners on ports the kernel
// picks, or on a LoopbackPortPair it names by its ports - so that a port
// number means the same to the kernel layer's TCP and to a plain socket. The
// setting before comes back afterwards.
class UnmovedNetwork {
 public:
  UnmovedNetwork() {
    if (const char* shift = std::getenv(kShift)) saved_ = shift;
    ::setenv(kShift, "0", 1);
  }
  ~UnmovedNetwork() {
    if (saved_.empty()) {
      ::unsetenv(kShift);
    } else {
      ::setenv(kShift, saved_.c_str(), 1);
    }
  }
  UnmovedNetwork(const UnmovedNetwork&) = delete;
  UnmovedNetwork& operator=(const UnmovedNetwork&) = delete;

 private:
  static constexpr char kShift[] = "QUENDO_PORT_SHIFT";
  std::string saved_;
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
