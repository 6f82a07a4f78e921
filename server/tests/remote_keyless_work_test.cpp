// What a peer without the key can make the server do, against the
// quendo-server daemon on loopback: no key exchange larger than a 2048-bit
// group and none at all for a ClientHello that offers no pre-shared key; an
// origin begins handshakes no faster than its budget; a whole ClientHello
// not followed by the key gives its place up well within the handshake's
// time; and whole ClientHellos held from many origins leave a place for a
// keyed client of another.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "client_hellos.h"
#include "raw_peers.h"
#include "remote/greeting.h"
#include "remote_road_fixture.h"

namespace {

using Clock = std::chrono::steady_clock;
using remote_test::ClosedByPeer;
using remote_test::GnutlsClientHello;
using remote_test::RemoteRoadTest;
using remote_test::SecretOf;
using remote_test::SilentConnection;
using remote_test::WaitFor;

// Everything the server sends on a new connection that sent `hello`, until
// it closes the connection.
std::vector<std::uint8_t> AnswerTo(std::uint16_t port, const std::vector<std::uint8_t>& hello) {
  std::vector<std::uint8_t> answer;
  const int fd = SilentConnection("127.0.0.1", port);
  if (fd < 0 || ::send(fd, hello.data(), hello.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(hello.size())) {
    ADD_FAILURE() << "no connection";
    if (fd >= 0) ::close(fd);
    return answer;
  }
  EXPECT_TRUE(WaitFor([&] {
    std::uint8_t bytes[4096];
    const ssize_t n = ::recv(fd, bytes, sizeof bytes, MSG_DONTWAIT);
    if (n > 0) answer.insert(answer.end(), bytes, bytes + n);
    return n == 0 || (n < 0 && errno != EAGAIN);
  })) << "the server did not close the connection";
  ::close(fd);
  return answer;
}

// A 2048-bit share alone takes 256 bytes; an 8192-bit group's prime and
// share took 2,048.
constexpr std::size_t kMoreThanA2048BitExchange = 1024;

TEST_F(RemoteRoadTest, AKeylessHelloBuysNoExpensiveKeyExchange) {
  const struct Case {
    const char* what;
    std::vector<std::uint8_t> hello;
    bool answered;  // else closed unanswered, before any key work
  } cases[] = {
      {"TLS 1.2, DHE-PSK with only ffdhe8192", GnutlsClientHello(remote_test::kOnlyFfdhe8192Tls12), true},
      {"TLS 1.3, an ffdhe8192 key share and no PSK",
       GnutlsClientHello(remote_test::kOnlyFfdhe8192Tls13, remote_test::Key::kNone), false},
  };
  for (const Case& c : cases) {
    ASSERT_FALSE(c.hello.empty()) << c.what;
    const std::vector<std::uint8_t> answer = AnswerTo(other_->port(), c.hello);
    EXPECT_LT(answer.size(), kMoreThanA2048BitExchange) << c.what;
    if (!c.answered) {
      EXPECT_EQ(answer.size(), 0u) << c.what;
    }
  }
  const std::string refused = "refused a connection from 127.0.0.1 (local user " + std::to_string(::geteuid()) +
                              "): its ClientHello offers no pre-shared key";
  EXPECT_TRUE(WaitFor([&] { return other_->Log().find(refused) != std::string::npos; })) << other_->Log();
}

// One origin's whole ClientHellos, each closed once the server answered it
// and the next sent then: answered no faster than the origin's burst and
// then its rate (20 a second), where each used to be answered at once.
TEST_F(RemoteRoadTest, AnOriginBeginsHandshakesNoFasterThanItsBudget) {
  constexpr int kBurst = 8, kPerSecond = 20, kHellos = 48;
  const std::vector<std::uint8_t> hello = GnutlsClientHello(remote_test::kTls12EcdhePsk);
  const Clock::time_point start = Clock::now();
  for (int i = 0; i < kHellos; ++i) {
    const int fd = SilentConnection("127.0.0.1", other_->port());
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::send(fd, hello.data(), hello.size(), 0), static_cast<ssize_t>(hello.size()));
    pollfd answer{fd, POLLIN, 0};
    ASSERT_TRUE(WaitFor([&] { return ::poll(&answer, 1, 0) == 1; }));
    std::uint8_t byte = 0;
    EXPECT_EQ(::recv(fd, &byte, 1, MSG_DONTWAIT), 1) << "hello " << i << " was not answered:\n" << other_->Log();
    ::close(fd);
  }
  const double took = std::chrono::duration<double>(Clock::now() - start).count();
  EXPECT_GE(took, static_cast<double>(kHellos - kBurst - 1) / kPerSecond);
}

// A keyless peer's whole ClientHello, answered, then nothing: its place is
// given up within a second of it, where it used to be kept the handshake's
// whole 3 s.
TEST_F(RemoteRoadTest, AWholeHelloNotFollowedByTheKeyGivesItsPlaceUpWithinASecond) {
  const std::vector<std::uint8_t> hello = GnutlsClientHello(remote_test::kTls12EcdhePsk);
  const Clock::time_point start = Clock::now();
  const std::vector<std::uint8_t> answer = AnswerTo(other_->port(), hello);
  const auto took = Clock::now() - start;
  EXPECT_GT(answer.size(), 0u) << "the handshake did not begin";
  EXPECT_LT(took, remote::kServerHandshakeTime - std::chrono::seconds(1));
}

// 16 local users other than the client's each hold 8 connections that sent
// a whole TLS 1.2 ClientHello (each reopened once the server drops it),
// which once filled the whole stage for the handshake's 3 s: a keyed client
// of another user still gets its place, from an origin holding the most.
TEST_F(RemoteRoadTest, WholeHellosHeldFromSixteenUsersLeaveAPlaceForAnother) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root acts as other local users here";
  constexpr int kUsers = 16, kEach = 8, kFirstUid = 46200, kTries = 10;
  const std::vector<std::uint8_t> hello = GnutlsClientHello(remote_test::kTls12EcdhePsk);
  ASSERT_FALSE(hello.empty());
  void* shared = ::mmap(nullptr, sizeof(std::atomic<int>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(shared, MAP_FAILED);
  auto* answered = new (shared) std::atomic<int>(0);
  const std::uint16_t port = other_->port();
  std::vector<pid_t> holders;
  for (int user = 0; user < kUsers; ++user) {
    const pid_t child = ::fork();
    if (child == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (::setgid(kFirstUid + user) != 0 || ::setuid(kFirstUid + user) != 0) ::_exit(1);
      std::vector<pollfd> held(kEach, pollfd{-1, POLLIN, 0});
      std::vector<bool> counted(kEach, false);
      for (;;) {
        for (std::size_t i = 0; i < held.size(); ++i) {
          pollfd& one = held[i];
          if (one.fd >= 0 && one.revents != 0) {
            std::uint8_t bytes[4096];
            const ssize_t n = ::recv(one.fd, bytes, sizeof bytes, MSG_DONTWAIT);
            if (n > 0 && !counted[i]) answered->fetch_add(1);
            counted[i] = counted[i] || n > 0;
            if (n == 0 || (n < 0 && errno != EAGAIN)) {
              ::close(one.fd);
              one.fd = -1;
              counted[i] = false;  // its next connection counts anew
            }
          }
          if (one.fd < 0 && (one.fd = SilentConnection("127.0.0.1", port)) >= 0) {
            [[maybe_unused]] const ssize_t sent = ::send(one.fd, hello.data(), hello.size(), MSG_NOSIGNAL);
          }
          one.revents = 0;
        }
        ::poll(held.data(), held.size(), 10);
      }
    }
    holders.push_back(child);
  }
  // The server has begun as many of their handshakes as the stage has
  // places (at most 32 at once of those that cannot prove the key, so not
  // all at once).
  EXPECT_TRUE(WaitFor([&] { return answered->load() >= kUsers * kEach; })) << answered->load() << " answered";
  const remote::Secret secret = SecretOf(other_->secretFile());
  int served = 0;
  std::string failures;
  for (int t = 0; t < kTries; ++t) {
    std::string error;
    auto channel = remote::SecureChannel::Connect("127.0.0.1", port, secret, remote::Strictness::kStandard, &error);
    if (channel && remote::ReceiveGreeting(*channel, std::chrono::seconds(10), &error)) {
      ++served;
    } else {
      failures += error + "\n";
    }
  }
  for (const pid_t child : holders) ::kill(child, SIGKILL);
  for (const pid_t child : holders) ::waitpid(child, nullptr, 0);
  ::munmap(shared, sizeof(std::atomic<int>));
  EXPECT_GE(served, 9) << failures << other_->Log();
}

}  // namespace
