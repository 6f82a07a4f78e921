// The host's side of a simulated network unit in raw frames, for the units'
// own tests: requests on the command connection (each answered with the
// request's number), the data port the unit connects back to at START_ACQ,
// and the frames read from either.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "testing/loopback_ports.h"

namespace sim::testing {

inline constexpr std::uint8_t kRegWrite = 1, kRegRead = 2;
inline constexpr std::uint8_t kPassThrough = 2, kStartAcq = 3, kStopAcq = 4, kAcqData = 5;
inline constexpr int kFrameWaitMs = 5000;

using Sub = std::array<std::uint8_t, 8>;

inline std::uint8_t addressByte(unsigned reg) {
  const unsigned g = (reg & 7) ? (reg & 7) : 8;
  return static_cast<std::uint8_t>(((reg >> 3) << 4) | g);
}
inline Sub regWrite(unsigned reg, std::uint8_t value) { return {kRegWrite, 0, addressByte(reg), value, 0, 0, 0, 0}; }
inline Sub regRead(unsigned reg) { return {kRegRead, 0, addressByte(reg), 0, 0, 0, 0, 0}; }

inline std::uint32_t get16(const std::uint8_t* p) { return std::uint32_t{p[0]} << 8 | p[1]; }
inline std::uint32_t get32(const std::uint8_t* p) { return get16(p) << 16 | get16(p + 2); }

struct Frame {
  std::uint8_t type = 0;
  std::uint32_t number = 0;
  std::array<std::uint8_t, 8> super{};
  std::vector<Sub> subs;
  std::vector<std::uint8_t> data;

  // An ACQ_DATA frame's samples, low byte first on the wire.
  std::vector<std::uint16_t> samples() const {
    std::vector<std::uint16_t> words;
    for (std::size_t i = 0; i + 1 < data.size(); i += 2)
      words.push_back(static_cast<std::uint16_t>(data[i] | data[i + 1] << 8));
    return words;
  }
};

inline sockaddr_in loopback(std::uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  return a;
}

inline bool readable(int fd) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, kFrameWaitMs) == 1;
}

inline bool receiveAll(int fd, std::uint8_t* into, std::size_t length) {
  for (std::size_t got = 0; got < length;) {
    if (!readable(fd)) return false;
    const ssize_t n = recv(fd, into + got, length - got, 0);
    if (n <= 0) return false;
    got += static_cast<std::size_t>(n);
  }
  return true;
}

// A frame as the wire carries it; nullopt when the peer closed or went quiet.
inline std::optional<Frame> receiveFrame(int fd) {
  std::array<std::uint8_t, 16> head;
  if (!receiveAll(fd, head.data(), head.size())) return std::nullopt;
  Frame frame;
  frame.type = head[0];
  frame.number = get32(&head[4]);
  std::copy(head.begin() + 8, head.end(), frame.super.begin());
  std::vector<std::uint8_t> rest(get16(&head[2]) - head.size());
  if (!receiveAll(fd, rest.data(), rest.size())) return std::nullopt;
  const std::size_t subs = frame.super[0] == kPassThrough ? frame.super[1] : 0;
  for (std::size_t i = 0; i < subs; ++i) {
    Sub sub;
    std::copy_n(rest.begin() + static_cast<std::ptrdiff_t>(8 * i), 8, sub.begin());
    frame.subs.push_back(sub);
  }
  frame.data.assign(rest.begin() + static_cast<std::ptrdiff_t>(8 * subs), rest.end());
  return frame;
}

// One host on a port pair held for the test: construct it before the unit
// that serves the pair, connect once the unit listens.
class NetworkPeerClient {
 public:
  NetworkPeerClient() = default;
  NetworkPeerClient(const NetworkPeerClient&) = delete;
  NetworkPeerClient& operator=(const NetworkPeerClient&) = delete;
  ~NetworkPeerClient() {
    for (int fd : {command_, dataListen_, data_})
      if (fd >= 0) close(fd);
  }

  int pair() const { return ports_.pair(); }
  int data() const { return data_; }

  bool connectCommand() {
    command_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in to = loopback(ports_.commandPort());
    return connect(command_, reinterpret_cast<const sockaddr*>(&to), sizeof(to)) == 0;
  }
  // The command connection again, from an IPv6 (dual-stack) socket to
  // ::ffff:127.0.0.1, as a host program that asks for any address family does.
  bool reconnectCommandDualStack() {
    if (command_ >= 0) close(command_);
    command_ = socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in6 to{};
    to.sin6_family = AF_INET6;
    to.sin6_port = htons(static_cast<std::uint16_t>(ports_.commandPort()));
    inet_pton(AF_INET6, "::ffff:127.0.0.1", &to.sin6_addr);
    return connect(command_, reinterpret_cast<const sockaddr*>(&to), sizeof(to)) == 0;
  }
  // One request; its answer, or nullopt when the unit hung up or went quiet.
  std::optional<Frame> transact(std::uint8_t command, const std::vector<Sub>& subs = {}) {
    std::vector<std::uint8_t> out(16 + 8 * subs.size());
    out[0] = 0x80;
    out[2] = static_cast<std::uint8_t>(out.size() >> 8);
    out[3] = static_cast<std::uint8_t>(out.size());
    for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<std::uint8_t>(number_ >> (24 - 8 * i));
    ++number_;
    out[8] = command;
    out[9] = command == kPassThrough ? static_cast<std::uint8_t>(subs.size()) : 0;
    for (std::size_t i = 0; i < subs.size(); ++i) std::copy(subs[i].begin(), subs[i].end(), out.begin() + 16 + 8 * i);
    if (send(command_, out.data(), out.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(out.size())) return std::nullopt;
    return receiveFrame(command_);
  }
  // Listens on the data port before START_ACQ makes the unit connect back.
  bool listenForData() {
    dataListen_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    setsockopt(dataListen_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    const sockaddr_in at = loopback(ports_.dataPort());
    return bind(dataListen_, reinterpret_cast<const sockaddr*>(&at), sizeof(at)) == 0 && listen(dataListen_, 1) == 0;
  }
  // False when the unit did not connect back.
  bool acceptData() {
    if (!readable(dataListen_)) return false;
    data_ = accept4(dataListen_, nullptr, nullptr, SOCK_CLOEXEC);
    return data_ >= 0;
  }

 private:
  test_support::LoopbackPortPair ports_;  // held until the client goes
  int command_ = -1, dataListen_ = -1, data_ = -1;
  std::uint32_t number_ = 0;
};

}  // namespace sim::testing
