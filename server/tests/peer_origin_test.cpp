// Whom a connection's places count against: an IPv4 address, an IPv6 /64,
// and on loopback the local user who owns the peer's socket.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "peer_origin.h"
#include "testing/child_report.h"
#include "testing/wait_until.h"

namespace {

sockaddr_storage Address(const char* text, std::uint16_t port = 40000) {
  sockaddr_storage address{};
  if (std::strchr(text, ':')) {
    auto& v6 = reinterpret_cast<sockaddr_in6&>(address);
    v6.sin6_family = AF_INET6;
    v6.sin6_port = htons(port);
    ::inet_pton(AF_INET6, text, &v6.sin6_addr);
  } else {
    auto& v4 = reinterpret_cast<sockaddr_in&>(address);
    v4.sin_family = AF_INET;
    v4.sin_port = htons(port);
    ::inet_pton(AF_INET, text, &v4.sin_addr);
  }
  return address;
}

TEST(PeerOrigin, AnAddressOrAnIpv6Slash64) {
  struct Case {
    const char* peer;
    const char* local;
    const char* key;
    const char* shown;
  } cases[] = {
      {"203.0.113.7", "192.0.2.1", "203.0.113.7", "203.0.113.7"},
      {"::ffff:203.0.113.7", "::ffff:192.0.2.1", "203.0.113.7", "203.0.113.7"},
      {"2001:db8:1:2:aaaa::1", "2001:db8::1", "2001:db8:1:2::/64", "2001:db8:1:2:aaaa::1 (counted in 2001:db8:1:2::/64)"},
      {"2001:db8:1:2:bbbb:cccc:dddd:eeee", "2001:db8::1", "2001:db8:1:2::/64",
       "2001:db8:1:2:bbbb:cccc:dddd:eeee (counted in 2001:db8:1:2::/64)"},
      {"2001:db8:1:3::1", "2001:db8::1", "2001:db8:1:3::/64", "2001:db8:1:3::1 (counted in 2001:db8:1:3::/64)"},
  };
  for (const Case& c : cases) {
    const server::PeerOrigin origin = server::OriginOf(Address(c.peer), Address(c.local, 47031));
    EXPECT_EQ(origin.key, c.key) << c.peer;
    EXPECT_EQ(origin.shown, c.shown) << c.peer;
  }
}

// A loopback listener; the ends of the connection `connect` makes to it.
struct Accepted {
  sockaddr_storage peer{};
  sockaddr_storage local{};
};

Accepted AcceptFrom(int listener) {
  Accepted ends;
  socklen_t length = sizeof ends.peer;
  const int fd = ::accept4(listener, reinterpret_cast<sockaddr*>(&ends.peer), &length, SOCK_CLOEXEC);
  length = sizeof ends.local;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&ends.local), &length);
  ::close(fd);
  return ends;
}

// A listener on 127.0.0.1 at a port the kernel chose, its address in
// `address`; -1 when there is none.
int LoopbackListener(sockaddr_in* address) {
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  *address = sockaddr_in{};
  address->sin_family = AF_INET;
  address->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof *address;
  if (::bind(listener, reinterpret_cast<const sockaddr*>(address), sizeof *address) != 0 ||
      ::listen(listener, 4) != 0) {
    ::close(listener);
    return -1;
  }
  ::getsockname(listener, reinterpret_cast<sockaddr*>(address), &length);
  return listener;
}

TEST(PeerOrigin, OnLoopbackTheLocalUserWhoOwnsThePeersSocket) {
  sockaddr_in address{};
  const int listener = LoopbackListener(&address);
  ASSERT_GE(listener, 0);

  // From another loopback address, as this user.
  const int mine = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in from{};
  from.sin_family = AF_INET;
  ::inet_pton(AF_INET, "127.0.0.9", &from.sin_addr);
  ASSERT_EQ(::bind(mine, reinterpret_cast<const sockaddr*>(&from), sizeof from), 0);
  ASSERT_EQ(::connect(mine, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  Accepted ends = AcceptFrom(listener);
  const std::string me = "local user " + std::to_string(::geteuid());
  server::PeerOrigin origin = server::OriginOf(ends.peer, ends.local);
  EXPECT_EQ(origin.key, me);
  EXPECT_EQ(origin.shown, "127.0.0.9 (" + me + ")");
  ::close(mine);

  // Another user's socket counts against that user (only root can be one).
  if (::geteuid() == 0) {
    int toParent[2], toChild[2];
    ASSERT_EQ(::pipe(toParent), 0);
    ASSERT_EQ(::pipe(toChild), 0);
    const pid_t child = ::fork();
    if (child == 0) {
      ::close(toChild[1]);
      const bool changed = ::setuid(65534) == 0;
      const int fd = ::socket(AF_INET, SOCK_STREAM, 0);  // a socket belongs to the user who made it
      const bool connected =
          changed && ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
      char done = connected ? 1 : 0;
      [[maybe_unused]] ssize_t n = ::write(toParent[1], &done, 1);
      n = ::read(toChild[0], &done, 1);  // the socket is held until the parent has looked
      ::_exit(0);
    }
    ::close(toChild[0]);
    char connected = 0;
    ASSERT_EQ(::read(toParent[0], &connected, 1), 1);
    ASSERT_EQ(connected, 1);
    ends = AcceptFrom(listener);
    origin = server::OriginOf(ends.peer, ends.local);
    ::close(toChild[1]);
    ::close(toParent[0]);
    ::close(toParent[1]);
    ::waitpid(child, nullptr, 0);
    EXPECT_EQ(origin.key, "local user 65534");
  }
  ::close(listener);
}

// A loopback peer that closed its socket before the server asked: the
// kernel keeps only a timewait entry (or an orphan) for it, shown as user 0,
// which must not count against root's places.
TEST(PeerOrigin, APeerSocketClosedAlreadyHasNoOwnerAndSharesNoUsersPlaces) {
  sockaddr_in address{};
  const int listener = LoopbackListener(&address);
  ASSERT_GE(listener, 0);
  const int peer = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_EQ(::connect(peer, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  sockaddr_storage from{}, local{};
  socklen_t length = sizeof from;
  const int accepted = ::accept4(listener, reinterpret_cast<sockaddr*>(&from), &length, SOCK_CLOEXEC);
  ASSERT_GE(accepted, 0);
  length = sizeof local;
  ::getsockname(accepted, reinterpret_cast<sockaddr*>(&local), &length);
  ::close(peer);
  ASSERT_TRUE(test_support::WaitUntil([&] {
    pollfd one{.fd = accepted, .events = POLLRDHUP, .revents = 0};
    return ::poll(&one, 1, 0) == 1;
  }));
  const server::PeerOrigin origin = server::OriginOf(from, local);
  EXPECT_EQ(origin.key, "unknown local user");
  EXPECT_EQ(origin.shown, "127.0.0.1 (local user unknown)");
  ::close(accepted);
  ::close(listener);
}

// In a network namespace of its own, its loopback link holding two addresses
// outside 127/8 as well:
// the origin of a connection from 192.0.2.2, made as `nobody`, to a listener
// on 192.0.2.1. "" or what went wrong.
std::string OriginBetweenOwnAddresses() {
  if (::unshare(CLONE_NEWNET) != 0) return "unshare: " + std::string(std::strerror(errno));
  if (std::system("ip link set lo up && ip addr add 192.0.2.1/24 dev lo && ip addr add 192.0.2.2/24 dev lo") != 0) {
    return "the addresses were not added";
  }
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  ::inet_pton(AF_INET, "192.0.2.1", &address.sin_addr);
  socklen_t length = sizeof address;
  if (::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener, 4) != 0) {
    return "no listener on 192.0.2.1";
  }
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  int done[2];
  if (::pipe(done) != 0) return "no pipe";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(done[1]);
    const bool changed = ::setuid(65534) == 0;
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);  // a socket belongs to the user who made it
    sockaddr_in source{};
    source.sin_family = AF_INET;
    ::inet_pton(AF_INET, "192.0.2.2", &source.sin_addr);
    const bool connected = changed &&
                           ::bind(fd, reinterpret_cast<const sockaddr*>(&source), sizeof source) == 0 &&
                           ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    char byte = 0;
    if (connected) [[maybe_unused]] ssize_t n = ::read(done[0], &byte, 1);  // held until looked at
    ::_exit(connected ? 0 : 1);
  }
  ::close(done[0]);
  Accepted ends = AcceptFrom(listener);
  // Asked from a thread of this namespace (each thread keeps the socket it
  // asks the kernel through, made where it first asked).
  server::PeerOrigin origin;
  std::thread([&] { origin = server::OriginOf(ends.peer, ends.local); }).join();
  ::close(done[1]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "nobody's connection was not made";
  if (origin.key != "local user 65534") return "counted against " + origin.key + ", shown as " + origin.shown;
  return "";
}

TEST(PeerOrigin, BetweenTwoOfTheHostsOwnAddressesTheLocalUserWhoOwnsThePeersSocket) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root makes a network namespace and acts as another user here";
  EXPECT_EQ(test_support::ReportFromChild(&OriginBetweenOwnAddresses), "");
}

}  // namespace
