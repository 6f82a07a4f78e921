// How long the project's client takes to connect to another computer, each
// against a stand-in on loopback that treats each connection as its script
// says: the whole call, every try with its connection, handshake and
// greeting, ends within CallSeconds with its text; a server that serves
// within it is served; a close after the handshake but before any greeting
// is tried again; so is a handshake that hears nothing back within its
// silence, one the server begins but does not end, and a greeting that says
// busy; and a peer that refuses every connection so is tried till the bound
// (never a fixed count of times, nor given up a pause before it) and named
// busy.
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
#include <regex>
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
  kServeLate,           // silent till `after`, then ends the handshake and greets it as served
  kTellBusy,            // ends the TLS handshake, then greets it as busy
  kBeginThenHold,       // begins a TLS answer (part of a ServerHello record), then holds it
  kGarble,              // answers in another protocol, then holds it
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
    if (step.act == Act::kServeLate && !Wait(step.after)) return Forget(fd);
    if (step.act == Act::kGarble || step.act == Act::kBeginThenHold) {
      constexpr char kOther[] = "HTTP/1.1 400 Bad Request\r\n\r\n";
      // A handshake record's header promising 64 bytes, and the first two.
      constexpr char kBegun[] = {0x16, 0x03, 0x03, 0x00, 0x40, 0x02, 0x00};
      [[maybe_unused]] const ssize_t sent =
          step.act == Act::kGarble ? ::send(fd, kOther, sizeof kOther - 1, MSG_NOSIGNAL)
                                   : ::send(fd, kBegun, sizeof kBegun, MSG_NOSIGNAL);
      Wait(milliseconds(std::chrono::hours(1)));
      return Forget(fd);
    }
    // The channel owns a socket of its own; the stand-in may shut this one.
    const int own = ::dup(fd);
    std::string error;
    auto channel = remote::SecureChannel::Accept(own, secret_, &error, std::chrono::seconds(10));
    const milliseconds after = step.act == Act::kServeLate ? milliseconds(0) : step.after;
    if (channel && step.act == Act::kTellBusy && Wait(after)) {
      try {
        remote::SendGreeting(*channel, remote::Greeting::kBusy, "no more than 1 at once");
      } catch (const std::exception&) {
      }
    } else if (channel && (step.act == Act::kServe || step.act == Act::kServeLate) && Wait(after)) {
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
  // Served, or else a pattern (ECMAScript) the error begins with, the port
  // in place of "%s" when given.
  const char* error;
  // The call's least length, and the most (CallSeconds, when 0).
  milliseconds least;
  milliseconds most{0};
  // The fewest connections, and the most (any, when 0).
  int leastConnections = 1;
  int mostConnections = 0;
};

constexpr milliseconds kSilence = remote::kClientHandshakeSilence;
constexpr milliseconds kHandshakeTime = remote::kClientHandshakeTime;
// How late in its bound a call refused every time may end at the earliest:
// it tries till then.
milliseconds LastTry(std::uint32_t callSeconds) { return std::chrono::seconds(callSeconds) - milliseconds(100); }

std::vector<Step> ClosesThenServes(int closes) {
  std::vector<Step> script(static_cast<std::size_t>(closes), Step{Act::kClose});
  script.push_back({Act::kServe});
  return script;
}

// Each lasts up to its call bound: they run at once.
const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      // The call bound, just inside and just outside: a handshake that hears
      // nothing back is the server's stage full, tried again.
      {"closes the first connection, then holds one silently", 2, {{Act::kClose}, {Act::kHold}},
       "the server is busy: none of 2 connections to 127\\.0\\.0\\.1:%s got a TLS answer within the call bound of 2 s "
       "\\(CallSeconds\\)",
       milliseconds(1900), milliseconds(0), 2, 2},
      {"closes the first connection, then holds each silently", 10, {{Act::kClose}, {Act::kHold}},
       "the server is busy: none of 3 connections to 127\\.0\\.0\\.1:%s got a TLS answer within the call bound of 10 "
       "s \\(CallSeconds\\)",
       milliseconds(9900), milliseconds(0), 3, 3},
      {"closes each connection 9 s in", 2, {{Act::kClose, milliseconds(9000)}},
       "the server is busy: none of 1 connections to 127\\.0\\.0\\.1:%s got a TLS answer", milliseconds(1900),
       milliseconds(0), 1, 1},
      {"closes each connection 9 s in", 10, {{Act::kClose, milliseconds(9000)}},
       "the server is busy: none of 2 connections to 127\\.0\\.0\\.1:%s got a TLS answer", milliseconds(9900),
       milliseconds(0), 2, 2},
      {"closes the first connection, then serves 1.5 s into the second", 2,
       {{Act::kClose}, {Act::kServe, milliseconds(1500)}}, nullptr, milliseconds(1500), milliseconds(2000), 2, 2},
      // The handshake's silence, just inside and just outside.
      {"answers the first handshake after a silence just shorter than the client's", 10,
       {{Act::kServeLate, kSilence - milliseconds(700)}}, nullptr, kSilence - milliseconds(700), kSilence, 1, 1},
      {"holds the first connection silent beyond the client's silence, then serves", 10,
       {{Act::kClose, milliseconds(9000)}, {Act::kServe}}, nullptr, kSilence, milliseconds(10000), 2, 2},
      // A close after the handshake, before any greeting, is tried again.
      {"ends the first handshake, then closes with no greeting; then serves", 30,
       {{Act::kHandshakeThenClose}, {Act::kServe}}, nullptr, milliseconds(0), milliseconds(5000), 2, 2},
      // Closes before any TLS answer are tried again as long as the bound
      // lasts, never a fixed count of times.
      {"closes 14 connections, then serves", 30, ClosesThenServes(14), nullptr, milliseconds(0), milliseconds(30000),
       15, 15},
      {"closes every connection", 30, {{Act::kClose}},
       "the server is busy: none of \\d+ connections to 127\\.0\\.0\\.1:%s got a TLS answer within the call bound of "
       "30 s \\(CallSeconds\\), each closed or left unanswered",
       LastTry(30), milliseconds(0), 12},
      // A refusal after the handshake (no session left) is tried again:
      // served once a place frees, else the server's word at the bound.
      {"tells the first busy after the handshake, then serves", 10, {{Act::kTellBusy}, {Act::kServe}}, nullptr,
       milliseconds(0), milliseconds(5000), 2, 2},
      {"tells each busy after the handshake", 2, {{Act::kTellBusy}},
       "the server is busy \\(no more than 1 at once\\)$", LastTry(2), milliseconds(0), 3},
      {"tells each busy after the handshake", 10, {{Act::kTellBusy}},
       "the server is busy \\(no more than 1 at once\\)$", LastTry(10), milliseconds(0), 6},
      // A handshake the server begins but does not end within the client's
      // handshake time (a server too loaded to finish it) is tried again.
      {"begins the first answer, then holds it; then serves", 30, {{Act::kBeginThenHold}, {Act::kServe}}, nullptr,
       kHandshakeTime, kHandshakeTime + milliseconds(5000), 2, 2},
      {"begins each answer, then holds it", 30, {{Act::kBeginThenHold}},
       "the server is busy: none of 3 tries was served within the call bound of 30 s \\(CallSeconds\\); the last: "
       "the server began the TLS handshake but did not end it in time",
       LastTry(30), milliseconds(0), 3, 3},
      // A peer that answers in another protocol is not tried again.
      {"answers in another protocol", 30, {{Act::kGarble}},
       "the TLS handshake failed", milliseconds(0), milliseconds(2000), 1, 1},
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
      EXPECT_TRUE(std::regex_search(outcome.error, std::regex("^" + expected))) << label << ": " << outcome.error;
    } else {
      EXPECT_TRUE(outcome.served) << label << ": " << outcome.error;
    }
    // Within the bound, and the margin a loaded machine needs to return.
    const milliseconds most = c.most.count() ? c.most : std::chrono::seconds(c.callSeconds);
    EXPECT_GE(outcome.took, c.least) << label;
    EXPECT_LE(outcome.took, most + milliseconds(500)) << label;
    EXPECT_GE(outcome.connections, c.leastConnections) << label;
    if (c.mostConnections) {
      EXPECT_LE(outcome.connections, c.mostConnections) << label;
    }
  }
}

}  // namespace
