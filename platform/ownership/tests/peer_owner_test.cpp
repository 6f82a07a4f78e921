// The local user behind a connection: only the peer's own socket counts, so
// a remote peer sent from the port of a wildcard listener is nobody's, and
// another local user's socket is that user's, not this one's.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>

#include "ownership/peer_owner.h"
#include "testing/child_report.h"

namespace {

sockaddr_in V4(const char* address, std::uint16_t port) {
  sockaddr_in v4{};
  v4.sin_family = AF_INET;
  v4.sin_port = htons(port);
  ::inet_pton(AF_INET, address, &v4.sin_addr);
  return v4;
}

sockaddr_storage Storage(const sockaddr_in& v4) {
  sockaddr_storage storage{};
  std::memcpy(&storage, &v4, sizeof v4);
  return storage;
}

int Listener(const sockaddr_in& at) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&at), sizeof at) != 0 || ::listen(fd, 4) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

std::uint16_t PortOf(int fd) {
  sockaddr_in bound{};
  socklen_t length = sizeof bound;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length);
  return ntohs(bound.sin_port);
}

bool RunQuietly(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// In a network namespace of its own, joined by a veth pair to a second one
// holding 10.77.0.24: a server's wildcard listener on port P, and a remote
// peer connecting from 10.77.0.24 port P. What the server then takes the
// peer for: "" when nobody's, else what went wrong.
std::string RemotePeerFromAListenersPort() {
  if (::unshare(CLONE_NEWNET) != 0) return "unshare: " + std::string(std::strerror(errno));
  int hold[2];
  if (::pipe(hold) != 0) return "no pipe";
  const pid_t other = ::fork();  // the remote host: a namespace of its own, held while it waits
  if (other == 0) {
    char byte = 0;
    ::close(hold[1]);
    if (::unshare(CLONE_NEWNET) == 0) [[maybe_unused]] ssize_t n = ::read(hold[0], &byte, 1);
    ::_exit(0);
  }
  ::close(hold[0]);
  const std::string there = "nsenter -t " + std::to_string(other) + " -n ";
  bool made = false;
  for (int tries = 0; tries < 200 && !made; ++tries) {  // until the holder has its namespace
    made = RunQuietly("ip link add qo-here type veth peer name qo-there netns " + std::to_string(other));
    if (!made) ::usleep(10000);
  }
  if (!made || !RunQuietly("ip link set lo up && ip addr add 10.77.0.1/24 dev qo-here && ip link set qo-here up") ||
      !RunQuietly(there + "sh -c 'ip link set lo up && ip addr add 10.77.0.24/24 dev qo-there && ip link set qo-there up'")) {
    ::close(hold[1]);
    return "the namespaces were not set up";
  }
  const int listener = Listener(V4("0.0.0.0", 0));
  const std::uint16_t port = PortOf(listener);
  int done[2];
  if (listener < 0 || ::pipe(done) != 0) return "no listener";
  const pid_t peer = ::fork();
  if (peer == 0) {
    ::close(done[1]);
    ::close(hold[1]);
    const std::string ns = "/proc/" + std::to_string(other) + "/ns/net";
    const int handle = ::open(ns.c_str(), O_RDONLY | O_CLOEXEC);
    const int fd = handle >= 0 && ::setns(handle, CLONE_NEWNET) == 0 ? ::socket(AF_INET, SOCK_STREAM, 0) : -1;
    const sockaddr_in from = V4("10.77.0.24", port), to = V4("10.77.0.1", port);
    const bool connected = fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&from), sizeof from) == 0 &&
                           ::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0;
    char byte = 0;
    if (connected) [[maybe_unused]] ssize_t n = ::read(done[0], &byte, 1);
    ::_exit(connected ? 0 : 1);
  }
  ::close(done[0]);
  sockaddr_storage from{}, local{};
  socklen_t length = sizeof from;
  pollfd waiting{listener, POLLIN, 0};
  if (::poll(&waiting, 1, 10000) != 1) {
    ::close(done[1]);
    ::close(hold[1]);
    return "the remote peer did not connect";
  }
  const int accepted = ::accept4(listener, reinterpret_cast<sockaddr*>(&from), &length, SOCK_CLOEXEC);
  length = sizeof local;
  ::getsockname(accepted, reinterpret_cast<sockaddr*>(&local), &length);
  std::optional<uid_t> owner;
  bool own = true, mayUse = false;
  std::thread([&] {  // a thread's kernel socket belongs to the namespace it first asked in
    owner = ownership::LocalPeerOwner(from, local);
    own = ownership::IsOwnAddress(from);
    mayUse = ownership::PeerMayUseThisUsersListener(accepted);
  }).join();
  ::close(done[1]);
  ::close(hold[1]);
  int status = 0;
  ::waitpid(peer, &status, 0);
  ::waitpid(other, nullptr, 0);
  if (accepted < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return "the remote peer did not connect";
  if (owner) return "taken for local user " + std::to_string(*owner);
  if (own) return "10.77.0.24 taken for an address of this host";
  if (!mayUse) return "a remote peer refused by the user check";
  return "";
}

TEST(PeerOwner, AWildcardListenerAtTheRemotePeersPortDoesNotMakeItLocal) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root makes network namespaces here";
  if (!RunQuietly("(command -v ip && command -v nsenter)")) GTEST_SKIP() << "ip or nsenter is missing";
  EXPECT_EQ(test_support::ReportFromChild(&RemotePeerFromAListenersPort), "");
}

// The same fallback without a second host: a peer end that no socket of
// this host has, at the port of a wildcard listener of this user's.
TEST(PeerOwner, NoSocketWithTheConnectionsEndsIsNobodys) {
  const int listener = Listener(V4("0.0.0.0", 0));
  ASSERT_GE(listener, 0);
  const std::uint16_t port = PortOf(listener);
  struct Case {
    const char* what;
    sockaddr_in peer;
  } cases[] = {{"a remote address", V4("192.0.2.24", port)}, {"a loopback address", V4("127.0.0.77", port)}};
  for (const Case& c : cases) {
    EXPECT_EQ(ownership::LocalPeerOwner(Storage(c.peer), Storage(V4("127.0.0.1", 47031))), std::nullopt) << c.what;
  }
  ::close(listener);
}

// A listener of this user's on loopback: this user's connection may use it,
// another local user's may not.
TEST(PeerOwner, OnLoopbackOnlyThisUsersSocketMayUseThisUsersListener) {
  const int listener = Listener(V4("127.0.0.1", 0));
  ASSERT_GE(listener, 0);
  const sockaddr_in to = V4("127.0.0.1", PortOf(listener));
  struct Case {
    const char* what;
    uid_t as;
    bool mayUse;
  } cases[] = {{"this user", ::geteuid(), true}, {"another user", 46102, false}};
  for (const Case& c : cases) {
    if (c.as != ::geteuid() && ::geteuid() != 0) continue;  // only root acts as another user
    int connected[2], release[2];
    ASSERT_EQ(::pipe(connected), 0);
    ASSERT_EQ(::pipe(release), 0);
    const pid_t child = ::fork();
    if (child == 0) {
      ::close(release[1]);
      const bool changed = c.as == ::geteuid() || ::setuid(c.as) == 0;
      const int fd = ::socket(AF_INET, SOCK_STREAM, 0);  // a socket belongs to the user who made it
      char byte = changed && ::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0 ? 1 : 0;
      [[maybe_unused]] ssize_t n = ::write(connected[1], &byte, 1);
      n = ::read(release[0], &byte, 1);  // held until looked at
      ::_exit(0);
    }
    char byte = 0;
    ASSERT_EQ(::read(connected[0], &byte, 1), 1);
    ASSERT_EQ(byte, 1) << c.what;
    const int accepted = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    EXPECT_EQ(ownership::PeerMayUseThisUsersListener(accepted), c.mayUse) << c.what;
    ::close(accepted);
    ::close(release[1]);
    ::waitpid(child, nullptr, 0);
    for (const int fd : {connected[0], connected[1], release[0]}) ::close(fd);
  }
  ::close(listener);
}

// A dual-stack client (an IPv6 socket connected to ::ffff:127.0.0.1) is its
// user's like any other, whether the listener is IPv4 or dual-stack: the
// kernel shows its socket's ends as IPv4-mapped addresses.
TEST(PeerOwner, ADualStackClientOfThisUserIsThisUsers) {
  const struct Case {
    const char* what;
    int family;
  } cases[] = {{"an IPv4 listener", AF_INET}, {"a dual-stack listener", AF_INET6}};
  for (const Case& c : cases) {
    const int listener = ::socket(c.family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_storage at{};
    if (c.family == AF_INET) {
      const sockaddr_in v4 = V4("127.0.0.1", 0);
      std::memcpy(&at, &v4, sizeof v4);
    } else {
      auto& v6 = reinterpret_cast<sockaddr_in6&>(at);
      v6.sin6_family = AF_INET6;
      v6.sin6_addr = in6addr_any;
      const int no = 0;
      ::setsockopt(listener, IPPROTO_IPV6, IPV6_V6ONLY, &no, sizeof no);
    }
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&at), sizeof at), 0) << c.what;
    ASSERT_EQ(::listen(listener, 4), 0) << c.what;
    sockaddr_storage bound{};
    socklen_t length = sizeof bound;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&bound), &length);
    sockaddr_in6 to{};
    to.sin6_family = AF_INET6;
    to.sin6_port = reinterpret_cast<const sockaddr_in&>(bound).sin_port;  // where both families keep it
    ::inet_pton(AF_INET6, "::ffff:127.0.0.1", &to.sin6_addr);
    const int client = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_EQ(::connect(client, reinterpret_cast<const sockaddr*>(&to), sizeof to), 0) << c.what;
    sockaddr_storage from{}, local{};
    length = sizeof from;
    const int accepted = ::accept4(listener, reinterpret_cast<sockaddr*>(&from), &length, SOCK_CLOEXEC);
    length = sizeof local;
    ::getsockname(accepted, reinterpret_cast<sockaddr*>(&local), &length);
    EXPECT_EQ(ownership::LocalPeerOwner(from, local), std::optional<uid_t>(::geteuid())) << c.what;
    EXPECT_TRUE(ownership::PeerMayUseThisUsersListener(accepted)) << c.what;
    for (const int fd : {accepted, client, listener}) ::close(fd);
  }
}

}  // namespace
