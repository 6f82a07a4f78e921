// The project's client where only a network of its own can put it (the
// inner tests run in namespaces of their own, test_namespaces.h): calls to
// a computer given by name, many a second, while its name servers never
// answer, cost a few threads and descriptors however long that lasts; and
// a greeting that never comes because the server's FINs are dropped (as a
// firewall may) is tried again within CallSeconds.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "stand_in.h"
#include "test_namespaces.h"
#include "testing/temp_folder.h"
#include "testing/wait_until.h"

namespace {

using Clock = std::chrono::steady_clock;
using remote_test::Act;
using remote_test::Outcome;
using remote_test::StandIn;
using remote_test::Step;
using std::chrono::milliseconds;

// This process's threads, and its open descriptors.
int Threads() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("Threads:", 0) == 0) return std::stoi(line.substr(8));
  }
  return -1;
}
int Descriptors() {
  DIR* folder = ::opendir("/proc/self/fd");
  if (!folder) return -1;
  int count = 0;
  while (const dirent* entry = ::readdir(folder)) count += entry->d_name[0] != '.';
  ::closedir(folder);
  return count;
}

class ClientInNamespaceTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!remote_test::InsideTestNamespace()) GTEST_SKIP() << "runs only in the namespaces the outer test makes";
    std::string error;
    ASSERT_TRUE(remote_test::RunInNamespace("ip link set lo up", &error)) << error;
    const remote::SecretResult secret = remote::ReadOrCreateSecret(secretFile());
    ASSERT_TRUE(secret.secret) << secret.error;
    secret_ = *secret.secret;
  }
  std::filesystem::path secretFile() const { return folder_ / "secret"; }

  test_support::TempFolder folder_;
  remote::Secret secret_{};
};

// Three name servers that never answer, the resolver's default options
// (each lookup of a name they should answer takes the resolver about
// 28 s), and the usual limit of 1,024 descriptors.
class SilentNameServersTest : public ClientInNamespaceTest {
 protected:
  void SetUp() override {
    ClientInNamespaceTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    std::string error;
    ASSERT_TRUE(resolver_.Make(3, "", {"127.0.0.1 served-by-name.quendo-test"}, &error)) << error;
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved_), 0);
    rlimit usual = saved_;
    usual.rlim_cur = std::min<rlim_t>(1024, saved_.rlim_max);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &usual), 0);
    limited_ = true;
  }
  void TearDown() override {
    if (limited_) ::setrlimit(RLIMIT_NOFILE, &saved_);
  }

  remote_test::SilentResolver resolver_;
  rlimit saved_{};
  bool limited_ = false;
};

// Fifteen threads call the silent name once a second for 60 s, CallSeconds
// 1; beside them one calls, as often, a name the hosts file answers.
TEST_F(SilentNameServersTest, DISABLED_CallsByNameOnceASecondKeepAFewThreadsAndDescriptors) {
  constexpr int kCallers = 15;
  constexpr auto kSpan = std::chrono::seconds(60);
  StandIn standIn({{Act::kServe}}, secret_);
  const std::regex lookupsOwn(
      "^(no answer within the call bound of 1 s \\(CallSeconds\\): )?cannot resolve silent\\.quendo-test: ");
  std::mutex lock;
  int calls = 0, servedByName = 0, byName = 0;
  double slowest = 0;
  std::string wrong;
  // Each thread's n-th call at the n-th second.
  const Clock::time_point start = Clock::now();
  const auto callEverySecond = [&](const char* name, bool served) {
    for (int n = 0; std::chrono::seconds(n) < kSpan; ++n) {
      std::this_thread::sleep_until(start + std::chrono::seconds(n));
      const Outcome outcome = remote_test::CallComputer(name, standIn.port(), secretFile(), 1);
      const std::lock_guard guard(lock);
      slowest = std::max(slowest, std::chrono::duration<double>(outcome.took).count());
      if (served) {
        ++byName;
        servedByName += outcome.served;
        if (!outcome.served) wrong += std::string(name) + ": " + outcome.error + "\n";
      } else {
        ++calls;
        if (outcome.served || !std::regex_search(outcome.error, lookupsOwn)) wrong += outcome.error + "\n";
      }
    }
  };
  std::vector<std::thread> callers;
  for (int c = 0; c < kCallers; ++c) callers.emplace_back(callEverySecond, "silent.quendo-test", false);
  callers.emplace_back(callEverySecond, "served-by-name.quendo-test", true);
  std::atomic<int> ended{0};
  std::thread ender([&] {
    for (std::thread& caller : callers) caller.join();
    ended = 1;
  });
  int threads = 0, descriptors = 0;
  test_support::WaitUntil(
      [&] {
        threads = std::max(threads, Threads());
        descriptors = std::max(descriptors, Descriptors());
        return ended == 1;
      },
      kSpan + std::chrono::seconds(30));
  ender.join();
  std::printf("%d threads calling a name whose 3 name servers never answer once a second for 60 s, CallSeconds 1: "
              "%d calls, the slowest %.2f s; a name the hosts file answers served %d of %d; the process at most %d "
              "threads and %d descriptors\n",
              kCallers, calls, slowest, servedByName, byName, threads, descriptors);
  EXPECT_EQ(calls, kCallers * 60);
  EXPECT_EQ(servedByName, byName);
  EXPECT_TRUE(wrong.empty()) << wrong;
  EXPECT_LT(slowest, 1.5);
  EXPECT_LT(threads, 100);
  EXPECT_LT(descriptors, 300);
}

// The FINs sent from `port` dropped on their way out while it lives (as a
// firewall may): each connection a stand-in there ends with no greeting is
// left open at the client's end.
class DroppedFins {
 public:
  DroppedFins(std::uint16_t port, std::string* error) {
    const std::string nft = "nft ";
    dropping_ = remote_test::RunInNamespace(nft + "add table inet qv-fin", error);
    made_ = dropping_ &&
            remote_test::RunInNamespace(nft + "'add chain inet qv-fin out { type filter hook output priority 0; }'",
                                        error) &&
            remote_test::RunInNamespace(
                nft + "'add rule inet qv-fin out tcp sport " + std::to_string(port) + " tcp flags & fin == fin drop'",
                error);
  }
  ~DroppedFins() {
    std::string ignored;
    if (dropping_) remote_test::RunInNamespace("nft delete table inet qv-fin", &ignored);
  }
  bool made() const { return made_; }

 private:
  bool dropping_ = false;
  bool made_ = false;
};

using FinsDroppedTest = ClientInNamespaceTest;

TEST_F(FinsDroppedTest, DISABLED_AGreetingThatNeverComesIsTriedAgainWithinCallSeconds) {
  struct Row {
    const char* what;
    std::vector<Step> script;
    std::uint32_t callSeconds;
    bool served;
  };
  const Row rows[] = {
      {"ends each handshake and closes", {{Act::kHandshakeThenClose}}, 5, false},
      {"ends the first handshake and closes, then serves", {{Act::kHandshakeThenClose}, {Act::kServe}}, 10, true},
  };
  for (const Row& row : rows) {
    StandIn standIn(row.script, secret_);
    std::string error;
    const DroppedFins dropped(standIn.port(), &error);
    ASSERT_TRUE(dropped.made()) << "nft could not drop FINs: " << error;
    Outcome outcome = remote_test::CallComputer("127.0.0.1", standIn.port(), secretFile(), row.callSeconds);
    outcome.connections = standIn.accepted();
    std::printf("FINs dropped, a stand-in that %s, CallSeconds %u: %s after %lld ms and %d connections%s%s\n", row.what,
                row.callSeconds, outcome.served ? "served" : "refused", static_cast<long long>(outcome.took.count()),
                outcome.connections, outcome.served ? "" : ": ", outcome.served ? "" : outcome.error.c_str());
    EXPECT_EQ(outcome.served, row.served) << row.what << ": " << outcome.error;
    EXPECT_GE(outcome.connections, 2) << row.what;
    if (row.served) {
      EXPECT_EQ(outcome.connections, 2) << row.what;
      EXPECT_GE(outcome.took, remote::kClientGreetingSilence) << row.what;
      EXPECT_LE(outcome.took, remote::kClientGreetingSilence + milliseconds(2000)) << row.what;
    } else {
      EXPECT_EQ(outcome.error.rfind("the server is busy: ", 0), 0u) << outcome.error;
      EXPECT_GE(outcome.took, std::chrono::seconds(row.callSeconds) - milliseconds(100)) << row.what;
      EXPECT_LE(outcome.took, std::chrono::seconds(row.callSeconds) + milliseconds(500)) << row.what;
    }
  }
}

TEST(RemoteClientNamespaces, TheClientInANetworkOfItsOwn) {
  remote_test::RunInnerTests("SilentNameServersTest.*:FinsDroppedTest.*", 2);
}

}  // namespace
