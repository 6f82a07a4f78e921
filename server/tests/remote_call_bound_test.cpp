// How long the project's client takes to connect to another computer, each
// against a stand-in on loopback that treats each connection as its script
// says: the whole call, every try with its connection, handshake and
// greeting, ends within CallSeconds with its text; a server that serves
// within it is served; a close after the handshake but before any greeting
// is tried again; and a peer that closes every connection before any TLS
// answer is named as not speaking the server's protocol.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "devices/remote_client/remote_link.h"
#include "remote/greeting.h"
#include "remote/secret.h"
#include "remote/secure_channel.h"
#include "remote/settings.h"
#include "testing/temp_folder.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// What the stand-in does with one connection, `after` its acceptance.
enum class Act {
  kClose,               // closes it
  kHold,                // holds it, silent, till the stand-in ends
  kHandshakeThenClose,  // ends the TLS handshake, then closes with no greeting
  kServe,               // ends the TLS handshake, then greets it as served
};
struct Step {
  Act act;
  milliseconds after{0};
};

// A loopback listener that treats its n-th connection as the script's n-th
// step, and those beyond as its last.
class StandIn {
 public:
  StandIn(std::vector<Step> script, const remote::Secret& secret) : script_(std::move(script)), secret_(secret) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
        ::listen(listener_, 16) == 0 &&
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
      port_ = ntohs(address.sin_port);
    }
    acceptor_ = std::thread([this] { AcceptAll(); });
  }
  ~StandIn() {
    {
      const std::lock_guard guard(lock_);
      ending_ = true;
      for (const int fd : open_) ::shutdown(fd, SHUT_RDWR);
    }
    woken_.notify_all();
    ::shutdown(listener_, SHUT_RDWR);
    acceptor_.join();
    for (std::thread& each : connections_) each.join();
    ::close(listener_);
  }
  std::uint16_t port() const { return port_; }
  int accepted() const { return accepted_; }

 private:
  void AcceptAll() {
    for (;;) {
      const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) return;
      const std::size_t n = static_cast<std::size_t>(accepted_++);
      const Step step = script_[std::min(n, script_.size() - 1)];
      const std::lock_guard guard(lock_);
      if (ending_) {
        ::close(fd);
        return;
      }
      open_.push_back(fd);
      connections_.emplace_back([this, fd, step] { Treat(fd, step); });
    }
  }

  // Waits `span`, or till the stand-in ends; false when it ends.
  bool Wait(milliseconds span) {
    std::unique_lock guard(lock_);
    return !woken_.wait_for(guard, span, [&] { return ending_; });
  }

  void Treat(int fd, const Step& step) {
    if (step.act == Act::kClose || step.act == Act::kHold) {
      Wait(step.act == Act::kHold ? milliseconds(std::chrono::hours(1)) : step.after);
      return Forget(fd);
    }
    // The channel owns a socket of its own; the stand-in may shut this one.
    const int own = ::dup(fd);
    std::string error;
    auto channel = remote::SecureChannel::Accept(own, secret_, &error, std::chrono::seconds(10));
    if (channel && Wait(step.after) && step.act == Act::kServe) {
      try {
        remote::SendGreeting(*channel, remote::Greeting::kServed);
        // Served till the client goes.
        std::vector<std::uint8_t> payload;
        channel->ReceiveFrame(payload);
      } catch (const std::exception&) {
      }
    }
    Forget(fd);
  }

  void Forget(int fd) {
    const std::lock_guard guard(lock_);
    std::erase(open_, fd);
    ::close(fd);
  }

  std::vector<Step> script_;
  remote::Secret secret_;
  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<int> accepted_{0};
  std::mutex lock_;
  std::condition_variable woken_;
  bool ending_ = false;
  std::vector<int> open_;
  std::vector<std::thread> connections_;
  std::thread acceptor_;
};

struct Case {
  const char* what;
  std::uint32_t callSeconds;
  std::vector<Step> script;
  // Served, or else how the error begins (the port follows "%s" when given).
  const char* error;
  // The call's least length, and the most (CallSeconds, when 0).
  milliseconds least;
  milliseconds most{0};
};

// Each lasts up to its call bound: they run at once.
const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      // The call bound, just inside and just outside.
      {"closes the first connection, then holds one silently", 2, {{Act::kClose}, {Act::kHold}},
       "no answer within the call bound of 2 s (CallSeconds): the TLS handshake did not end in time",
       milliseconds(1900)},
      {"closes the first connection, then holds one silently", 10, {{Act::kClose}, {Act::kHold}},
       "no answer within the call bound of 10 s (CallSeconds): the TLS handshake did not end in time",
       milliseconds(9900)},
      {"closes each connection 9 s in", 2, {{Act::kClose, milliseconds(9000)}},
       "no answer within the call bound of 2 s (CallSeconds): the TLS handshake did not end in time",
       milliseconds(1900)},
      {"closes each connection 9 s in", 10, {{Act::kClose, milliseconds(9000)}},
       "no answer within the call bound of 10 s (CallSeconds): the TLS handshake did not end in time",
       milliseconds(9900)},
      {"closes the first connection, then serves 1.5 s into the second", 2,
       {{Act::kClose}, {Act::kServe, milliseconds(1500)}}, nullptr, milliseconds(1500), milliseconds(2000)},
      {"closes the first connection 9 s in, then serves", 10, {{Act::kClose, milliseconds(9000)}, {Act::kServe}},
       nullptr, milliseconds(9000), milliseconds(10000)},
      // A close after the handshake, before any greeting, is tried again.
      {"ends the first handshake, then closes with no greeting; then serves", 30,
       {{Act::kHandshakeThenClose}, {Act::kServe}}, nullptr, milliseconds(0), milliseconds(5000)},
      // The tries on closes before any TLS answer, just inside and outside.
      {"closes nine connections, then serves", 30,
       {{Act::kClose}, {Act::kClose}, {Act::kClose}, {Act::kClose}, {Act::kClose}, {Act::kClose}, {Act::kClose},
        {Act::kClose}, {Act::kClose}, {Act::kServe}},
       nullptr, milliseconds(0), milliseconds(15000)},
      {"closes every connection", 30, {{Act::kClose}},
       "the peer at 127.0.0.1:%s closed each of 10 connections before any TLS answer: it does not speak this "
       "server's protocol",
       milliseconds(0), milliseconds(15000)},
  };
  return cases;
}

struct Outcome {
  bool served = false;
  std::string error;
  milliseconds took{0};
  int connections = 0;
  std::uint16_t port = 0;
};

TEST(RemoteCallBound, EachTryAndTheWholeCallEndWithinCallSeconds) {
  const test_support::TempFolder folder;
  const remote::SecretResult secret = remote::ReadOrCreateSecret(folder / "secret");
  ASSERT_TRUE(secret.secret) << secret.error;
  std::vector<std::future<Outcome>> calls;
  for (const Case& c : Cases()) {
    calls.push_back(std::async(std::launch::async, [&] {
      StandIn standIn(c.script, *secret.secret);
      remote::ComputerSettings computer;
      computer.name = "STANDIN";
      computer.address = "127.0.0.1";
      computer.port = standIn.port();
      computer.secretFile = folder / "secret";
      computer.callSeconds = c.callSeconds;
      Outcome outcome;
      outcome.port = standIn.port();
      const Clock::time_point start = Clock::now();
      outcome.served = quendo::RemoteLink::Connect(computer, remote::Strictness::kStandard, &outcome.error) != nullptr;
      outcome.took = std::chrono::duration_cast<milliseconds>(Clock::now() - start);
      outcome.connections = standIn.accepted();
      return outcome;
    }));
  }
  for (std::size_t i = 0; i < calls.size(); ++i) {
    const Case& c = Cases()[i];
    const Outcome outcome = calls[i].get();
    std::printf("%s, CallSeconds %u: %s after %lld ms and %d connections%s%s\n", c.what, c.callSeconds,
                outcome.served ? "served" : "refused", static_cast<long long>(outcome.took.count()),
                outcome.connections, outcome.served ? "" : ": ", outcome.served ? "" : outcome.error.c_str());
    const std::string label = std::string(c.what) + ", CallSeconds " + std::to_string(c.callSeconds);
    if (c.error) {
      std::string expected = c.error;
      if (const auto at = expected.find("%s"); at != std::string::npos) {
        expected.replace(at, 2, std::to_string(outcome.port));
      }
      EXPECT_FALSE(outcome.served) << label;
      EXPECT_EQ(outcome.error.rfind(expected, 0), 0u) << label << ": " << outcome.error;
    } else {
      EXPECT_TRUE(outcome.served) << label << ": " << outcome.error;
    }
    // Within the bound, and the margin a loaded machine needs to return.
    const milliseconds most = c.most.count() ? c.most : std::chrono::seconds(c.callSeconds);
    EXPECT_GE(outcome.took, c.least) << label;
    EXPECT_LE(outcome.took, most + milliseconds(500)) << label;
  }
}

}  // namespace
