// What the remote-device server promises against peers that misbehave, and
// what the client promises against a server that stops answering, each
// against the quendo-server daemon in a process of its own on loopback:
// peers without the key never take a session's place, a full server says it
// is busy, a silent client loses its session and its device, a call gets an
// answer or "connection lost" within its deadline, and only (EC)DHE-PSK key
// exchanges are agreed on.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <gnutls/gnutls.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <atomic>
#include <cstring>
#include <future>
#include <iterator>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "devices/remote_client/remote_link.h"
#include "registry/reg_helpers.h"
#include "remote/greeting.h"
#include "remote/hardware_calls.h"
#include "remote/secure_channel.h"
#include "remote/settings.h"
#include "client_hellos.h"
#include "origin_flood.h"
#include "raw_tls_client.h"
#include "remote_road_fixture.h"
#include "raw_peers.h"
#include "retried_hello.h"

namespace {

using devices_test::TakeErrorText;
using devices_test::WaitFor;
using remote_test::ConfigureComputer;
using remote_test::ClosedByPeer;
using remote_test::HelloDrawingARetry;
using remote_test::KeyedChannel;
using remote_test::RetryRequested;
using remote_test::SecretOf;
using remote_test::SilentConnection;
using remote_test::RemoteRoadTest;
using remote_test::Text;

constexpr HRESULT kServerUnavailable = static_cast<HRESULT>(0x800706BA);

std::size_t LinesWith(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

TEST_F(RemoteRoadTest, KeylessPeersHoldingTheirHandshakesDoNotLockAKeyedClientOut) {
  // 150 silent connections from 15 addresses, held open.
  std::vector<int> silent;
  for (int address = 2; address < 17; ++address) {
    const std::string from = "127.0.0." + std::to_string(address);
    for (int i = 0; i < 10; ++i) {
      const int fd = SilentConnection(from.c_str(), other_->port());
      ASSERT_GE(fd, 0) << from;
      silent.push_back(fd);
    }
  }
  // The server has seen them all: those beyond the handshake stage's places
  // are closed at once (each, from an origin holding more than its share of
  // a full stage, takes the place of one of that origin's).
  ASSERT_TRUE(WaitFor([&] { return ClosedByPeer(silent) >= 22; })) << ClosedByPeer(silent) << " closed";

  const std::vector<float> values = RunTwoInputs(Text(u"\\\\OTHER"));
  ASSERT_EQ(values.size(), 2000u);
  EXPECT_NEAR(values[0], 5.0f, 0.01f);

  // Each refusal is not a line of its own, and the secret is in none.
  const std::string log = other_->Log();
  EXPECT_GE(LinesWith(log, "a connection from"), 1u);
  EXPECT_LE(LinesWith(log, "a connection from"), 20u) << log;
  std::string hex;
  for (const std::uint8_t byte : SecretOf(other_->secretFile())) {
    hex += "0123456789abcdef"[byte >> 4];
    hex += "0123456789abcdef"[byte & 0xF];
  }
  EXPECT_EQ(log.find(hex), std::string::npos);
  for (const int fd : silent) ::close(fd);
}

// Connections from one address that each send `opening` (or nothing) and
// then say nothing more, each reopened as soon as the server drops it, on a
// thread of their own.
class SilentFlood {
 public:
  SilentFlood(std::uint16_t port, std::size_t count, std::vector<std::uint8_t> opening = {})
      : port_(port), opening_(std::move(opening)) {
    for (std::size_t i = 0; i < count; ++i) fds_.push_back(Open());
    thread_ = std::thread([this] { Hold(); });
  }
  ~SilentFlood() {
    stopping_ = true;
    thread_.join();
    for (const int fd : fds_) ::close(fd);
  }
  std::size_t reopened() const { return reopened_; }

 private:
  void Hold() {
    std::vector<pollfd> watched(fds_.size());
    while (!stopping_) {
      for (std::size_t i = 0; i < fds_.size(); ++i) watched[i] = {fds_[i], POLLIN, 0};
      if (::poll(watched.data(), watched.size(), 10) <= 0) continue;
      for (std::size_t i = 0; i < fds_.size(); ++i) {
        if (watched[i].revents == 0) continue;
        ::close(fds_[i]);
        fds_[i] = Open();
        ++reopened_;
      }
    }
  }

  int Open() const {
    const int fd = SilentConnection("127.0.0.1", port_);
    if (fd >= 0 && !opening_.empty()) [[maybe_unused]] const ssize_t n = ::send(fd, opening_.data(), opening_.size(), 0);
    return fd;
  }

  std::uint16_t port_;
  std::vector<std::uint8_t> opening_;
  std::vector<int> fds_;
  std::atomic<bool> stopping_{false};
  std::atomic<std::size_t> reopened_{0};
  std::thread thread_;
};

// Forty connections of the client's own user that say nothing, or that each
// send one whole record holding a single byte of a ClientHello (which is no
// whole ClientHello): a keyed client still gets through.
class OwnUsersFlood : public RemoteRoadTest, public testing::WithParamInterface<std::vector<std::uint8_t>> {};

INSTANTIATE_TEST_SUITE_P(SilentOrOneByteRecord, OwnUsersFlood,
                         testing::Values(std::vector<std::uint8_t>{},
                                         std::vector<std::uint8_t>{0x16, 0x03, 0x01, 0x00, 0x01, 0x01}));

TEST_P(OwnUsersFlood, AKeyedClientGetsThroughFortyConnectionsFromItsOwnUser) {
  const remote::Secret secret = SecretOf(other_->secretFile());
  const SilentFlood flood(other_->port(), 40, GetParam());
  // The stage is full: the server is dropping silent ones, which come back.
  ASSERT_TRUE(WaitFor([&] { return flood.reopened() >= 40; })) << flood.reopened() << " reopened";
  const std::size_t before = flood.reopened();
  int served = 0;
  std::string failures;
  const auto start = std::chrono::steady_clock::now();
  for (int attempt = 0; attempt < 10; ++attempt) {
    std::string error;
    auto channel = remote::SecureChannel::Connect("127.0.0.1", other_->port(), secret, remote::Strictness::kStandard,
                                                  &error);
    if (channel && remote::ReceiveGreeting(*channel, std::chrono::seconds(10), &error)) {
      ++served;
    } else {
      failures += error + "\n";
    }
  }
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  std::printf("keyed client served %d of 10 tries in %lld ms while 40 connections of its user sending %zu bytes "
              "were dropped and reopened %zu times\n",
              served, static_cast<long long>(took.count()), GetParam().size(), flood.reopened() - before);
  // A peer of the client's own user holds the user's key, so it is no
  // attacker, and on a busy host the churn of forty reopened connections
  // takes some tries: what must hold is that such connections no longer shut
  // the client out (one-byte records that kept their places let none of ten
  // through).
  EXPECT_GE(served, 5) << failures;
}

// A peer whose whole ClientHello drew a HelloRetryRequest and that sends
// nothing more holds no place the stage cannot take back: more such
// connections of one user than the user's share of the handshake stage are
// each answered in turn (the oldest giving their places up), and a keyed
// client of that user is served while the share is full of them.
TEST_F(RemoteRoadTest, ConnectionsAwaitingTheirRetriedHelloGiveTheirPlacesUp) {
  // A user's share binds only once the stage is full.
  constexpr std::size_t kMoreThanTheStage = 130;
  std::vector<int> retried;
  for (std::size_t i = 0; i < kMoreThanTheStage; ++i) {
    const std::vector<std::uint8_t> hello = HelloDrawingARetry(SecretOf(other_->secretFile()));
    const int fd = SilentConnection("127.0.0.1", other_->port());
    ASSERT_GE(fd, 0);
    retried.push_back(fd);
    ASSERT_EQ(::send(fd, hello.data(), hello.size(), 0), static_cast<ssize_t>(hello.size()));
    // Answered before the next comes, so that each newcomer finds the
    // older ones awaiting their second hello; a refused one is closed unanswered.
    std::vector<std::uint8_t> answer;
    ASSERT_TRUE(WaitFor([&] { return RetryRequested(fd, answer) || ClosedByPeer({fd}) == 1; }));
    ASSERT_TRUE(RetryRequested(fd, answer)) << "connection " << i << " was refused unanswered:\n" << other_->Log();
  }
  EXPECT_GE(ClosedByPeer(retried), 1u) << "none gave its place up";

  std::string error;
  auto channel = KeyedChannel(other_->port(), SecretOf(other_->secretFile()));
  ASSERT_TRUE(channel) << other_->Log();
  // (Given up to a newcomer, or at the end of the second their handshake
  // may take: the log, a few lines every 10 s, need not name which.)
  EXPECT_TRUE(remote::ReceiveGreeting(*channel, std::chrono::seconds(10), &error)) << error << other_->Log();
  for (const int fd : retried) ::close(fd);
}

// One user's connections, each drawing a HelloRetryRequest and holding,
// opened faster than the server lets one origin evict: once the stage is
// full, the user holding more than its share, and its evictions are spent,
// newcomers are closed unanswered, before any handshake work, and the log
// says why.
TEST_F(RemoteRoadTest, NewcomersEvictingFasterThanTheirOriginMayAreClosedUnanswered) {
  constexpr std::size_t kAUsersShare = 8;
  constexpr std::size_t kBurst = 24;
  const remote::Secret secret = SecretOf(other_->secretFile());
  std::vector<int> held;
  const auto answered = [&](int fd) {
    std::vector<std::uint8_t> answer;
    return WaitFor([&] { return RetryRequested(fd, answer) || ClosedByPeer({fd}) == 1; }) &&
           RetryRequested(fd, answer);
  };
  const auto open = [&] {
    const std::vector<std::uint8_t> hello = HelloDrawingARetry(secret);
    const int fd = SilentConnection("127.0.0.1", other_->port());
    if (fd >= 0) held.push_back(fd);
    return fd >= 0 && ::send(fd, hello.data(), hello.size(), 0) == static_cast<ssize_t>(hello.size());
  };
  // The share, full of connections awaiting their retried ClientHello.
  for (std::size_t i = 0; i < kAUsersShare; ++i) {
    ASSERT_TRUE(open());
    ASSERT_TRUE(answered(held.back())) << other_->Log();
  }
  // Bursts of newcomers, each sending its ClientHello at once, until the
  // log tells why one was refused (as a line, or counted under its reason).
  const std::string tooFast = "too many connections in their handshake (8 from one local user), and newcomers from "
                              "there were evicting others too fast (more than 50 a second)";
  std::size_t unanswered = 0;
  ASSERT_TRUE(WaitFor([&] {
    const std::size_t first = held.size();
    for (std::size_t i = 0; i < kBurst; ++i) {
      if (!open()) return false;
    }
    for (std::size_t i = first; i < held.size(); ++i) unanswered += answered(held[i]) ? 0 : 1;
    return other_->Log().find(tooFast) != std::string::npos;
  })) << other_->Log();
  EXPECT_GE(unanswered, 1u);
  const std::string line = "quendo-server: refused a connection from 127.0.0.1 (local user " +
                           std::to_string(::geteuid()) + "): " + tooFast + "\n";
  const std::string log = other_->Log();
  EXPECT_TRUE(log.find(line) != std::string::npos || log.find("refused (" + tooFast + ")") != std::string::npos)
      << log;
  for (const int fd : held) ::close(fd);
}

// A keyed client's hello recorded and sent again proves nothing: the first
// is answered, the same bytes on a new connection are closed unanswered,
// before any key exchange.
TEST_F(RemoteRoadTest, AKeyedHelloSentAgainIsRefused) {
  const std::vector<std::uint8_t> hello = HelloDrawingARetry(SecretOf(other_->secretFile()));
  std::vector<int> sent;
  for (int time = 0; time < 2; ++time) {
    const int fd = SilentConnection("127.0.0.1", other_->port());
    ASSERT_GE(fd, 0);
    sent.push_back(fd);
    ASSERT_EQ(::send(fd, hello.data(), hello.size(), 0), static_cast<ssize_t>(hello.size()));
    std::vector<std::uint8_t> answer;
    ASSERT_TRUE(WaitFor([&] { return RetryRequested(fd, answer) || ClosedByPeer({fd}) == 1; }));
    EXPECT_EQ(RetryRequested(fd, answer), time == 0) << "time " << time << "\n" << other_->Log();
  }
  EXPECT_NE(other_->Log().find("its ClientHello was sent before"), std::string::npos) << other_->Log();
  for (const int fd : sent) ::close(fd);
}

// What the log says of a peer with another key, from the server's side.
TEST_F(RemoteRoadTest, TheLogNamesAWrongKeyAsSuch) {
  remote::Secret wrong = SecretOf(other_->secretFile());
  wrong[0] ^= 1;
  std::string error;
  EXPECT_FALSE(remote::SecureChannel::Connect("127.0.0.1", other_->port(), wrong, remote::Strictness::kStandard,
                                              &error));
  const std::string line = "quendo-server: refused a connection from 127.0.0.1 (local user " +
                           std::to_string(::geteuid()) + "): wrong key: the peer does not hold this server's secret\n";
  EXPECT_TRUE(WaitFor([&] { return other_->Log().find(line) != std::string::npos; })) << other_->Log();
  const std::string log = other_->Log();
  EXPECT_EQ(log.find("illegal parameter"), std::string::npos) << log;
  EXPECT_EQ(log.find("may be busy"), std::string::npos) << log;
}

// A dual-stack peer (an IPv6 socket connected to ::ffff:127.0.0.1) of the
// client's own user counts against that user, like an IPv4 one, not against
// an unknown local user that all such peers of every user would share.
TEST_F(RemoteRoadTest, ADualStackPeerCountsAgainstItsOwnUser) {
  const std::vector<std::uint8_t> hello = remote_test::GnutlsClientHello(remote_test::kTls13X25519Psk);
  const int fd = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const sockaddr_storage to = remote_test::SocketAddress("::ffff:127.0.0.1", other_->port());
  ASSERT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof(sockaddr_in6)), 0) << std::strerror(errno);
  ASSERT_EQ(::send(fd, hello.data(), hello.size(), 0), static_cast<ssize_t>(hello.size()));
  const std::string line = "quendo-server: refused a connection from 127.0.0.1 (local user " +
                           std::to_string(::geteuid()) + "): " + remote::kWrongKey + "\n";
  EXPECT_TRUE(WaitFor([&] { return other_->Log().find(line) != std::string::npos; })) << other_->Log();
  ::close(fd);
}

// Addresses 0.0.0.0 and :: together: the IPv6 wildcard leaves IPv4 to the
// IPv4 one, and a keyed client is served over each.
TEST_F(RemoteRoadTest, TheIpv4AndIpv6WildcardsListenTogether) {
  other_->Stop();
  other_->SetServerAddresses({"0.0.0.0", "::"});
  ASSERT_TRUE(other_->Start()) << other_->error() << "\n" << other_->Log();
  const remote::Secret secret = SecretOf(other_->secretFile());
  for (const char* address : {"127.0.0.1", "::1"}) {
    std::string error;
    auto channel =
        remote::SecureChannel::Connect(address, other_->port(), secret, remote::Strictness::kStandard, &error);
    ASSERT_TRUE(channel) << address << ": " << error;
    EXPECT_TRUE(remote::ReceiveGreeting(*channel, std::chrono::seconds(10), &error)) << address << ": " << error;
  }
}

// A peer that sends part of a record header and shuts its side is let go
// as soon as the server sees the end, not polled again until the deadline.
TEST_F(RemoteRoadTest, APeerThatShutsItsSideAfterPartOfARecordHeaderIsLetGoAtOnce) {
  const int fd = SilentConnection("127.0.0.1", other_->port());
  ASSERT_GE(fd, 0);
  const std::uint8_t header[] = {0x16, 0x03, 0x01};
  ASSERT_EQ(::send(fd, header, sizeof header, 0), static_cast<ssize_t>(sizeof header));
  ::shutdown(fd, SHUT_WR);
  EXPECT_TRUE(WaitFor([&] { return ClosedByPeer({fd}) == 1; }));
  EXPECT_TRUE(WaitFor([&] { return other_->Log().find("a connection from 127.0.0.1") != std::string::npos; }));
  // Its user, or none when it had ended before the server accepted it.
  const std::string log = other_->Log();
  EXPECT_NE(log.find("lost a connection from 127.0.0.1 ("), std::string::npos) << log;
  EXPECT_NE(log.find("): the peer closed it before its ClientHello had come\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("within 3 s"), std::string::npos) << log;
  ::close(fd);
}

// Connections another local user closes at once: counted against no user
// (the kernel shows their closed sockets as user 0's), never said to fill
// the stage. They come from an address of their own: the fixture's look
// whether the server listens is a connection of this test's user, root.
TEST_F(RemoteRoadTest, ConnectionsClosedAtOnceCountAgainstNoLocalUser) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root acts as another local user (nobody) here";
  const std::uint16_t port = other_->port();
  const pid_t child = ::fork();
  if (child == 0) {
    bool connected = ::setgid(65534) == 0 && ::setuid(65534) == 0;
    for (int i = 0; i < 200 && connected; ++i) {
      const int fd = SilentConnection("127.0.0.2", port);
      connected = fd >= 0;
      ::close(fd);
    }
    ::_exit(connected ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // A keyed client is served after them: the server has seen them all.
  std::string error;
  const auto channel = KeyedChannel(port, SecretOf(other_->secretFile()));
  ASSERT_TRUE(channel);
  EXPECT_TRUE(remote::ReceiveGreeting(*channel, std::chrono::seconds(10), &error)) << error;
  const std::string log = other_->Log();
  EXPECT_EQ(log.find("127.0.0.2 (local user 0)"), std::string::npos) << log;
  EXPECT_EQ(log.find("refused"), std::string::npos) << log;
}

// Holds all of one origin's sessions on the server.
std::vector<std::unique_ptr<remote::SecureChannel>> HoldEverySession(std::uint16_t port, const remote::Secret& secret) {
  std::vector<std::unique_ptr<remote::SecureChannel>> held;
  for (int i = 0; i < 8; ++i) {
    held.push_back(KeyedChannel(port, secret));
    std::string error;
    EXPECT_TRUE(held.back() && remote::ReceiveGreeting(*held.back(), std::chrono::seconds(10), &error)) << error;
  }
  return held;
}

// The project's client told "busy" tries again a little later: a place
// freed meanwhile serves it; none freed within its call bound, it ends with
// the server's word.
TEST_F(RemoteRoadTest, TheClientToldBusyIsServedOnceASessionEnds) {
  auto held = HoldEverySession(other_->port(), SecretOf(other_->secretFile()));
  const auto settings = remote::ReadComputerSettings("OTHER");
  ASSERT_TRUE(settings);
  auto freeing = std::async(std::launch::async, [&] {
    const bool told = WaitFor([&] { return other_->Log().find("told the server is busy") != std::string::npos; });
    held.pop_back();  // a session ends: its place is free again
    return told;
  });
  std::string error;
  const auto link = quendo::RemoteLink::Connect(*settings, remote::Strictness::kStandard, &error);
  EXPECT_TRUE(freeing.get());
  EXPECT_TRUE(link) << error;
}

// Told busy till its bound, it tries till then, never giving up a pause
// before it.
TEST_F(RemoteRoadTest, TheClientToldBusyBeyondItsCallBoundEndsWithTheServersWord) {
  auto held = HoldEverySession(other_->port(), SecretOf(other_->secretFile()));
  registry::WriteDword(HKEY_LOCAL_MACHINE, std::string(remote::kComputersKey) + "\\OTHER", "CallSeconds", 3);
  const auto settings = remote::ReadComputerSettings("OTHER");
  ASSERT_TRUE(settings);
  std::string error;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(quendo::RemoteLink::Connect(*settings, remote::Strictness::kStandard, &error));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2900));
  EXPECT_EQ(error.rfind("the server is busy (", 0), 0u) << error;
}

// Told busy, then cut short by its bound in a later try's handshake (the
// server's machine loaded, here stopped in its tracks): the server's own word
// is what the caller hears.
TEST_F(RemoteRoadTest, TheClientToldBusyAndCutShortInALaterHandshakeEndsWithTheServersWord) {
  auto held = HoldEverySession(other_->port(), SecretOf(other_->secretFile()));
  registry::WriteDword(HKEY_LOCAL_MACHINE, std::string(remote::kComputersKey) + "\\OTHER", "CallSeconds", 3);
  const auto settings = remote::ReadComputerSettings("OTHER");
  ASSERT_TRUE(settings);
  std::string error;
  auto connecting = std::async(std::launch::async, [&] {
    return quendo::RemoteLink::Connect(*settings, remote::Strictness::kStandard, &error) != nullptr;
  });
  const bool told = WaitFor([&] { return other_->Log().find("told the server is busy") != std::string::npos; });
  other_->Freeze(true);
  const bool linked = connecting.get();
  other_->Freeze(false);
  ASSERT_TRUE(told);
  EXPECT_FALSE(linked);
  EXPECT_EQ(error.rfind("the server is busy (", 0), 0u) << error;
}

TEST_F(RemoteRoadTest, AServerWithNoSessionLeftForThatAddressSaysItIsBusy) {
  registry::WriteDword(HKEY_LOCAL_MACHINE, std::string(remote::kComputersKey) + "\\OTHER", "CallSeconds", 1);
  const remote::Secret secret = SecretOf(other_->secretFile());
  std::vector<std::unique_ptr<remote::SecureChannel>> held;
  for (int i = 0; i < 8; ++i) {
    held.push_back(KeyedChannel(other_->port(), secret));
    ASSERT_TRUE(held.back());
    std::string error;
    ASSERT_TRUE(remote::ReceiveGreeting(*held.back(), std::chrono::seconds(10), &error)) << error;
  }
  CComPtr<IDevice> device;
  EXPECT_EQ(devices_->AddByName(CComBSTR(ostrane_), Text(u"OTHER"), &device), kServerUnavailable);
  EXPECT_NE(TakeErrorText().find("busy"), std::string::npos);
  held.pop_back();  // a session ends: its place is free again
  EXPECT_TRUE(WaitFor([&] {
    device.Release();
    const bool added = devices_->AddByName(CComBSTR(ostrane_), Text(u"OTHER"), &device) == S_OK;
    SetErrorInfo(0, nullptr);
    return added;
  }));
}

// One user's keyed clients released together (a program with many remote
// devices, a script): more than the user's share of the handshake stage and
// of the sessions. Each is served, or told the server is busy and served
// when it tries again, as this system's client does; none is cut off
// mid-handshake with no word.
TEST_F(RemoteRoadTest, OneUsersKeyedClientsReleasedTogetherAreAllServedOrToldBusy) {
  constexpr int kClients = 50;
  const remote::Secret secret = SecretOf(other_->secretFile());
  std::atomic<bool> go{false};
  std::atomic<int> served{0}, busy{0};
  std::mutex lock;
  std::string cut;
  std::vector<std::thread> clients;
  for (int c = 0; c < kClients; ++c) {
    clients.emplace_back([&] {
      while (!go) std::this_thread::yield();
      for (;;) {
        std::string error;
        auto channel = remote::SecureChannel::Connect("127.0.0.1", other_->port(), secret,
                                                      remote::Strictness::kStandard, &error);
        if (channel && remote::ReceiveGreeting(*channel, std::chrono::seconds(10), &error)) {
          ++served;
          return;
        }
        // Told busy, or closed by a full stage before any TLS work: it tries again.
        if (error.rfind("the server is busy", 0) != 0 && error.rfind(remote::kClosedInHandshake, 0) != 0) {
          const std::lock_guard guard(lock);
          cut += error + "\n";
          return;
        }
        ++busy;
      }
    });
  }
  go = true;
  for (std::thread& client : clients) client.join();
  std::printf("%d keyed clients of one user released together: %d served, told busy %d times\n", kClients,
              served.load(), busy.load());
  EXPECT_EQ(served, kClients) << cut << other_->Log();
  // None lost its place to a newer client of its own user.
  EXPECT_EQ(other_->Log().find("its place went to a newer connection"), std::string::npos) << other_->Log();
}

// The same with the project's own client, which tries again when told busy.
TEST_F(RemoteRoadTest, OneUsersProjectClientsReleasedTogetherAreAllServed) {
  constexpr int kClients = 50;
  const auto settings = remote::ReadComputerSettings("OTHER");
  ASSERT_TRUE(settings);
  std::atomic<bool> go{false};
  std::atomic<int> served{0};
  std::mutex lock;
  std::string failed;
  std::vector<std::thread> clients;
  for (int c = 0; c < kClients; ++c) {
    clients.emplace_back([&] {
      while (!go) std::this_thread::yield();
      std::string error;
      if (quendo::RemoteLink::Connect(*settings, remote::Strictness::kStandard, &error)) {
        ++served;
        return;
      }
      const std::lock_guard guard(lock);
      failed += error + "\n";
    });
  }
  go = true;
  for (std::thread& client : clients) client.join();
  std::printf("%d project clients of one user released together: %d served\n", kClients, served.load());
  EXPECT_EQ(served, kClients) << failed << other_->Log();
}

TEST_F(RemoteRoadTest, AClientThatStopsAnsweringLosesItsSessionAndItsDevice) {
  other_->Stop();
  other_->SetServerNumber("IdleSeconds", 1);
  ASSERT_TRUE(other_->Start()) << other_->error();
  auto silent = KeyedChannel(other_->port(), SecretOf(other_->secretFile()));
  ASSERT_TRUE(silent);
  std::string error;
  ASSERT_TRUE(remote::ReceiveGreeting(*silent, std::chrono::seconds(10), &error)) << error;
  remote::FrameWriter open;
  open.U32(1);
  open.Text(std::string(ostrane_.begin(), ostrane_.end()));
  silent->SendFrame(static_cast<std::uint8_t>(remote::Op::kOpen), open);
  std::vector<std::uint8_t> reply;
  ASSERT_EQ(silent->ReceiveFrame(reply), static_cast<std::uint8_t>(remote::Op::kOpen) | remote::kReplyBit);
  ASSERT_NE(remote::FrameReader(reply).I32(), VYX_INVALID_HANDLE);
  // It now holds the board and says nothing more.
  CComPtr<IDevice> device = AddOstrane(acq_, Text(u"OTHER"));
  ASSERT_TRUE(device);
  EXPECT_TRUE(WaitFor([&] {
    const bool locked = SUCCEEDED(device->put_ManualLock(VARIANT_TRUE));
    SetErrorInfo(0, nullptr);
    return locked;
  }));
  EXPECT_EQ(device->put_ManualLock(VARIANT_FALSE), S_OK);
  silent->SetDeadline(std::chrono::steady_clock::now() + test_support::kWaitBound);
  EXPECT_THROW(silent->ReceiveFrame(reply), remote::ChannelClosed) << "the server ended the session";
}

// A server that authenticates, greets and then reads requests without ever
// answering them.
class MuteServer {
 public:
  explicit MuteServer(const remote::Secret& secret) : secret_(secret) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    ::listen(listener_, 4);
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  ~MuteServer() {
    stopping_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    if (auto* channel = channel_.load()) channel->Shutdown();
    thread_.join();
    ::close(listener_);
  }
  std::uint16_t port() const { return port_; }

 private:
  void Serve() {
    const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    std::string error;
    std::unique_ptr<remote::SecureChannel> channel = remote::SecureChannel::Accept(fd, secret_, &error);
    if (!channel) return;
    channel_ = channel.get();
    try {
      remote::SendGreeting(*channel, remote::Greeting::kServed);
      std::vector<std::uint8_t> request;
      while (!stopping_) channel->ReceiveFrame(request);
    } catch (const std::exception&) {
    }
    channel_ = nullptr;
  }

  remote::Secret secret_;
  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<remote::SecureChannel*> channel_{nullptr};
  std::thread thread_;
};

TEST_F(RemoteRoadTest, ACallOnAServerThatStopsAnsweringEndsWithConnectionLostAndHoldsNoOtherLink) {
  auto mute = std::make_unique<MuteServer>(SecretOf(other_->secretFile()));
  ConfigureComputer("MUTE", mute->port(), other_->secretFile());
  registry::WriteDword(HKEY_LOCAL_MACHINE, std::string(remote::kComputersKey) + "\\MUTE", "CallSeconds", 1);
  std::string error;
  const auto settings = remote::ReadComputerSettings("MUTE");
  ASSERT_TRUE(settings);
  EXPECT_EQ(settings->callSeconds, 1u);
  std::shared_ptr<quendo::RemoteLink> link =
      quendo::RemoteLink::Connect(*settings, remote::Strictness::kStandard, &error);
  ASSERT_TRUE(link) << error;

  auto call = std::async(std::launch::async, [&] {
    DWORD count = 0;
    return quendo::CallRemote(*link, remote::Op::kGetDeviceCount, &count);
  });
  // Meanwhile the link can be looked at, and another computer's link serves.
  auto look = std::async(std::launch::async, [&] { return link->Broken(); });
  EXPECT_EQ(look.wait_for(test_support::kWaitBound), std::future_status::ready) << "a look waited behind the call";
  std::shared_ptr<quendo::RemoteLink> other =
      quendo::RemoteLink::Connect(*remote::ReadComputerSettings("OTHER"), remote::Strictness::kStandard, &error);
  ASSERT_TRUE(other) << error;
  DWORD count = 0;
  EXPECT_EQ(quendo::CallRemote(*other, remote::Op::kGetDeviceCount, &count), VYX_ERROR_NONE);
  EXPECT_GT(count, 0u);

  const bool answered = call.wait_for(test_support::kWaitBound) == std::future_status::ready;
  if (!answered) mute.reset();  // ends the call, so that the test ends
  ASSERT_TRUE(answered) << "the call waited for ever";
  EXPECT_EQ(call.get(), remote::kConnectionLost);
  EXPECT_TRUE(link->Broken());
  DWORD again = 0;
  EXPECT_EQ(quendo::CallRemote(*link, remote::Op::kGetDeviceCount, &again), remote::kConnectionLost);
}

// A raw TLS client offering only what `priority` names, with the right key:
// whether the server completes the handshake, and on which key exchange.
std::string HandshakeWith(std::uint16_t port, const remote::Secret& secret, const char* priority) {
  const int fd = SilentConnection("127.0.0.1", port);
  if (fd < 0) return "no connection";
  std::string result = remote_test::RawTlsHandshake(fd, secret, priority);
  ::close(fd);
  return result;
}

TEST_F(RemoteRoadTest, TheServerAgreesOnlyToAnEphemeralKeyExchangeWithAnAeadCipher) {
  const remote::Secret secret = SecretOf(other_->secretFile());
  struct Case {
    const char* what;
    const char* priority;
    const char* expected;
  } cases[] = {
      {"TLS 1.3, plain PSK", "NORMAL:-VERS-ALL:+VERS-TLS1.3:-KX-ALL:+PSK", "refused"},
      {"TLS 1.2, PSK with AES-GCM", "NORMAL:-VERS-ALL:+VERS-TLS1.2:-KX-ALL:+PSK", "refused"},
      {"TLS 1.2, ECDHE-PSK with AES-128-CBC-SHA1",
       "NORMAL:-VERS-ALL:+VERS-TLS1.2:-KX-ALL:+ECDHE-PSK:-CIPHER-ALL:+AES-128-CBC:-MAC-ALL:+SHA1", "refused"},
      {"TLS 1.3, ECDHE-PSK", "NORMAL:-VERS-ALL:+VERS-TLS1.3:-KX-ALL:+ECDHE-PSK", "ECDHE-PSK"},
      {"TLS 1.2, ECDHE-PSK with ChaCha20-Poly1305",
       "NORMAL:-VERS-ALL:+VERS-TLS1.2:-KX-ALL:+ECDHE-PSK:-CIPHER-ALL:+CHACHA20-POLY1305", "ECDHE-PSK"},
      {"TLS 1.2, DHE-PSK with AES-GCM", "NORMAL:-VERS-ALL:+VERS-TLS1.2:-KX-ALL:+DHE-PSK:-CIPHER-ALL:+AES-128-GCM",
       "DHE-PSK"},
      // The suites the README names for each version: over TLS 1.3 the key,
      // bound with SHA-256, serves no SHA-384 suite.
      {"TLS 1.3, AES-256-GCM alone", "NORMAL:-VERS-ALL:+VERS-TLS1.3:-KX-ALL:+ECDHE-PSK:-CIPHER-ALL:+AES-256-GCM",
       "refused"},
      {"TLS 1.3, AES-128-GCM alone", "NORMAL:-VERS-ALL:+VERS-TLS1.3:-KX-ALL:+ECDHE-PSK:-CIPHER-ALL:+AES-128-GCM",
       "ECDHE-PSK"},
      {"TLS 1.3, ChaCha20-Poly1305 alone",
       "NORMAL:-VERS-ALL:+VERS-TLS1.3:-KX-ALL:+ECDHE-PSK:-CIPHER-ALL:+CHACHA20-POLY1305", "ECDHE-PSK"},
      {"TLS 1.2, DHE-PSK with AES-256-GCM",
       "NORMAL:-VERS-ALL:+VERS-TLS1.2:-KX-ALL:+DHE-PSK:-CIPHER-ALL:+AES-256-GCM", "DHE-PSK"},
      {"TLS 1.2, DHE-PSK with ChaCha20-Poly1305",
       "NORMAL:-VERS-ALL:+VERS-TLS1.2:-KX-ALL:+DHE-PSK:-CIPHER-ALL:+CHACHA20-POLY1305", "DHE-PSK"},
  };
  for (const Case& c : cases) EXPECT_EQ(HandshakeWith(other_->port(), secret, c.priority), c.expected) << c.what;
}

// One TLS handshake as a server offering only what `priority` names, with
// the key, on a loopback port of its own.
class HandshakeServer {
 public:
  HandshakeServer(const remote::Secret& secret, const char* priority) : secret_(secret), priority_(priority) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    ::listen(listener_, 1);
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  ~HandshakeServer() {
    ::shutdown(listener_, SHUT_RDWR);
    thread_.join();
    ::close(listener_);
  }
  std::uint16_t port() const { return port_; }

 private:
  static int Key(gnutls_session_t session, const char*, gnutls_datum_t* key) {
    const auto* self = static_cast<const HandshakeServer*>(gnutls_session_get_ptr(session));
    key->data = static_cast<unsigned char*>(gnutls_malloc(self->secret_.size()));
    std::memcpy(key->data, self->secret_.data(), self->secret_.size());
    key->size = static_cast<unsigned>(self->secret_.size());
    return 0;
  }
  void Serve() {
    const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    gnutls_psk_server_credentials_t credentials = nullptr;
    gnutls_psk_allocate_server_credentials(&credentials);
    gnutls_psk_set_server_credentials_function(credentials, &Key);
    gnutls_psk_set_server_known_dh_params(credentials, GNUTLS_SEC_PARAM_MEDIUM);
    gnutls_session_t session = nullptr;
    gnutls_init(&session, GNUTLS_SERVER);
    gnutls_session_set_ptr(session, this);
    gnutls_priority_set_direct(session, priority_, nullptr);
    gnutls_credentials_set(session, GNUTLS_CRD_PSK, credentials);
    gnutls_transport_set_int(session, fd);
    gnutls_handshake_set_timeout(session, 10000);
    int rc = 0;
    do {
      rc = gnutls_handshake(session);
    } while (rc < 0 && gnutls_error_is_fatal(rc) == 0);
    if (rc < 0) gnutls_alert_send_appropriate(session, rc);
    gnutls_deinit(session);
    gnutls_psk_free_server_credentials(credentials);
    ::close(fd);
  }

  remote::Secret secret_;
  const char* priority_;
  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::thread thread_;
};

TEST(RemoteClient, AgreesOnlyToAnEphemeralKeyExchangeWithAnAeadCipher) {
  remote::Secret secret{};
  secret.fill(0x5A);
  struct Case {
    const char* what;
    const char* priority;
    bool connects;
  } cases[] = {
      {"TLS 1.3, plain PSK", "NORMAL:-VERS-ALL:+VERS-TLS1.3:-KX-ALL:+PSK", false},
      {"TLS 1.2, PSK with AES-GCM", "NORMAL:-VERS-ALL:+VERS-TLS1.2:-KX-ALL:+PSK", false},
      {"TLS 1.2, ECDHE-PSK with AES-128-CBC-SHA1",
       "NORMAL:-VERS-ALL:+VERS-TLS1.2:-KX-ALL:+ECDHE-PSK:-CIPHER-ALL:+AES-128-CBC:-MAC-ALL:+SHA1", false},
      {"TLS 1.3, ECDHE-PSK", "NORMAL:-VERS-ALL:+VERS-TLS1.3:-KX-ALL:+ECDHE-PSK", true},
  };
  for (const Case& c : cases) {
    const HandshakeServer server(secret, c.priority);
    std::string error;
    const auto channel =
        remote::SecureChannel::Connect("127.0.0.1", server.port(), secret, remote::Strictness::kStandard, &error);
    EXPECT_EQ(channel != nullptr, c.connects) << c.what << ": " << error;
  }
}

}  // namespace
