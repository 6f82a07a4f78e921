// Peers of the server's tests that speak raw TCP and TLS bytes: silent
// connections, what the server closed, keyed channels, and whether the
// server asked for another ClientHello.
#pragma once

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <memory>
#include <vector>

#include "remote/secret.h"
#include "remote/secure_channel.h"

namespace remote_test {

// A TCP connection to the loopback port from the loopback address `from`
// (any of 127/8), which says nothing.
inline int SilentConnection(const char* from, std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in source{};
  source.sin_family = AF_INET;
  ::inet_pton(AF_INET, from, &source.sin_addr);
  sockaddr_in server{};
  server.sin_family = AF_INET;
  server.sin_port = htons(port);
  server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&source), sizeof source) != 0 ||
      ::connect(fd, reinterpret_cast<const sockaddr*>(&server), sizeof server) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// How many of the connections the other end has closed.
inline std::size_t ClosedByPeer(const std::vector<int>& fds) {
  std::vector<pollfd> watched;
  for (const int fd : fds) watched.push_back({fd, POLLIN, 0});
  ::poll(watched.data(), watched.size(), 0);
  return static_cast<std::size_t>(std::count_if(watched.begin(), watched.end(), [](const pollfd& p) {
    char byte = 0;
    return p.revents != 0 && ::recv(p.fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
  }));
}

inline remote::Secret SecretOf(const std::filesystem::path& file) {
  const remote::SecretResult read = remote::ReadSecret(file);
  EXPECT_TRUE(read.secret) << read.error;
  return read.secret.value_or(remote::Secret{});
}

inline std::unique_ptr<remote::SecureChannel> KeyedChannel(std::uint16_t port, const remote::Secret& secret) {
  std::string error;
  auto channel = remote::SecureChannel::Connect("127.0.0.1", port, secret, remote::Strictness::kStandard, &error);
  EXPECT_TRUE(channel) << error;
  return channel;
}

// Reads what the server has sent on `fd` so far into `got`: true once it
// holds a whole record that is a HelloRetryRequest (a ServerHello with the
// random that marks one).
inline bool RetryRequested(int fd, std::vector<std::uint8_t>& got) {
  std::uint8_t bytes[512];
  for (ssize_t n; (n = ::recv(fd, bytes, sizeof bytes, MSG_DONTWAIT)) > 0;) got.insert(got.end(), bytes, bytes + n);
  constexpr std::uint8_t kRetryRandom[] = {0xcf, 0x21, 0xad, 0x74, 0xe5, 0x9a, 0x61, 0x11, 0xbe, 0x1d, 0x8c,
                                           0x02, 0x1e, 0x65, 0xb8, 0x91, 0xc2, 0xa2, 0x11, 0x16, 0x7a, 0xbb,
                                           0x8c, 0x5e, 0x07, 0x9e, 0x09, 0xe2, 0xc8, 0xa8, 0x33, 0x9c};
  constexpr std::size_t kRandomAt = 5 + 4 + 2;  // record header, message header, version
  if (got.size() < 5 || got.size() < 5 + (std::size_t{got[3]} << 8 | got[4])) return false;
  return got[0] == 0x16 && got.size() >= kRandomAt + sizeof kRetryRandom && got[5] == 0x02 &&
         std::equal(std::begin(kRetryRandom), std::end(kRetryRandom), got.begin() + kRandomAt);
}

}  // namespace remote_test
