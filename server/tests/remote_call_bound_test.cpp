// How long the project's client takes to connect to another computer, each
// against a stand-in on loopback that treats each connection as its script
// says: the whole call, every try with its connection, handshake and
// greeting, ends within CallSeconds with its text; a server that serves
// within it is served; a close after the handshake but before any greeting
// is tried again; so is a greeting that does not come within its silence
// after the handshake, a handshake that hears nothing back within its
// silence, one the server begins but does not end, and a greeting that says
// busy; and a peer that refuses every connection so is tried till the bound
// (never a fixed count of times, nor given up a pause before it) and named
// busy.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <regex>
#include <string>
#include <vector>

#include "stand_in.h"
#include "testing/temp_folder.h"

namespace {

using remote_test::Act;
using remote_test::Outcome;
using remote_test::StandIn;
using remote_test::Step;
using std::chrono::milliseconds;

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
constexpr milliseconds kGreetingSilence = remote::kClientGreetingSilence;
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
      // So is a greeting that does not come within its silence after the
      // handshake (a close lost on the way), just inside and just outside.
      {"greets after a silence just shorter than the client's", 10,
       {{Act::kServe, kGreetingSilence - milliseconds(700)}}, nullptr, kGreetingSilence - milliseconds(700),
       kGreetingSilence, 1, 1},
      {"ends the first handshake, then holds it with no greeting; then serves", 10,
       {{Act::kHandshakeThenHold}, {Act::kServe}}, nullptr, kGreetingSilence, kGreetingSilence + milliseconds(2000),
       2, 2},
      {"ends each handshake, then holds it with no greeting", 10, {{Act::kHandshakeThenHold}},
       "the server is busy: none of \\d+ tries was served within the call bound of 10 s \\(CallSeconds\\); the "
       "last: no greeting came from the server in time",
       LastTry(10), milliseconds(0), 3, 4},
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
      // A peer that answers in another protocol is not tried again, nor one
      // whose greeting breaks the protocol.
      {"answers in another protocol", 30, {{Act::kGarble}},
       "the TLS handshake failed", milliseconds(0), milliseconds(2000), 1, 1},
      {"ends the handshake, then greets with a word the protocol does not have", 30, {{Act::kGreetOddly}},
       "the server did not greet as it should$", milliseconds(0), milliseconds(2000), 1, 1},
  };
  return cases;
}

TEST(RemoteCallBound, EachTryAndTheWholeCallEndWithinCallSeconds) {
  const test_support::TempFolder folder;
  const remote::SecretResult secret = remote::ReadOrCreateSecret(folder / "secret");
  ASSERT_TRUE(secret.secret) << secret.error;
  std::vector<std::future<Outcome>> calls;
  for (const Case& c : Cases()) {
    calls.push_back(std::async(std::launch::async, [&] {
      StandIn standIn(c.script, *secret.secret);
      Outcome outcome = remote_test::CallComputer("127.0.0.1", standIn.port(), folder / "secret", c.callSeconds);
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
