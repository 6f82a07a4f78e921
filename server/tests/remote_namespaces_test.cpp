// The other computer behind a real network link: this test process runs in a
// network namespace of its own (a user namespace makes that possible without
// privileges), the other computer's server in a second one, the two joined by
// a veth pair with an address at each end. The client reaches the server only
// across that link: the server's address is not this namespace's, and nothing
// answers on this namespace's loopback at its port.
//
// ctest runs the outer test, which starts this same program again under
// `unshare -rn` to run the inner one; where namespaces are not permitted the
// outer test is skipped and says why.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "remote_road_fixture.h"
#include "testing/command_run.h"
#include "testing/wait_until.h"

namespace {

namespace fs = std::filesystem;

using devices_test::Missing;
using remote_test::RemoteRoadTest;
using remote_test::Text;

constexpr const char* kInsideVariable = "QUENDO_IN_TEST_NAMESPACE";
constexpr const char* kClientAddress = "10.231.7.1";
constexpr const char* kServerAddress = "10.231.7.2";
constexpr const char* kPrefix = "/24";

// Runs a command of the namespace set-up; false with its output on failure.
bool Run(const std::string& command, std::string* error) {
  const test_support::CommandRun run = test_support::RunCommand(command + " 2>&1");
  if (WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) return true;
  *error = command + ": " + run.output;
  return false;
}

std::string NetNamespaceOf(const std::string& pid) {
  std::error_code ignored;
  return fs::read_symlink("/proc/" + pid + "/ns/net", ignored).string();
}

// The client's namespace (this process's) with the veth pair, and a second
// namespace held by a sleeping process, with the pair's other end.
class NamespacePair {
 public:
  bool Make(std::string* error) {
    if (!Run("ip link set lo up", error) || !Run("ip link add qv-client type veth peer name qv-server", error) ||
        !Run(std::string("ip addr add ") + kClientAddress + kPrefix + " dev qv-client", error) ||
        !Run("ip link set qv-client up", error)) {
      return false;
    }
    // unshare runs the sleeper in the process it made the namespace for.
    char unshare[] = "/usr/bin/unshare", net[] = "-n", sleep[] = "sleep", seconds[] = "3600";
    char* argv[] = {unshare, net, sleep, seconds, nullptr};
    if (::posix_spawn(&holder_, unshare, nullptr, nullptr, argv, environ) != 0) {
      holder_ = -1;
      *error = "unshare -n did not start";
      return false;
    }
    const std::string own = NetNamespaceOf("self");
    if (!test_support::WaitUntil([&] {
          const std::string held = NetNamespaceOf(pid());
          return !held.empty() && held != own;
        })) {
      *error = "the second namespace did not come up";
      return false;
    }
    const std::string inside = "nsenter -t " + pid() + " -n ";
    return Run("ip link set qv-server netns " + pid(), error) && Run(inside + "ip link set lo up", error) &&
           Run(inside + "ip addr add " + kServerAddress + kPrefix + " dev qv-server", error) &&
           Run(inside + "ip link set qv-server up", error);
  }
  ~NamespacePair() {
    if (holder_ > 0) {
      ::kill(holder_, SIGKILL);
      int status = 0;
      ::waitpid(holder_, &status, 0);
    }
  }
  std::string pid() const { return std::to_string(holder_); }

 private:
  pid_t holder_ = -1;
};

class RemoteAcrossNamespacesTest : public RemoteRoadTest {
 protected:
  void SetUp() override {
    if (getenv(kInsideVariable) == nullptr) GTEST_SKIP() << "runs only in the namespaces the outer test makes";
    // Before anything listens: this namespace's loopback, the link, the
    // server's namespace.
    std::string error;
    ASSERT_TRUE(pair_.Make(&error)) << error;
    otherAddress_ = kServerAddress;
    launcher_ = {"/usr/bin/nsenter", "-t", pair_.pid(), "-n", "--"};
    RemoteRoadTest::SetUp();
  }

  NamespacePair pair_;
};

TEST_F(RemoteAcrossNamespacesTest, DISABLED_TheOtherComputersRunCrossesTheLinkAndEqualsALocalRun) {
  EXPECT_FALSE(remote_test::Accepts("127.0.0.1", other_->port())) << "the server is not in this namespace";
  EXPECT_FALSE(remote_test::Accepts(kClientAddress, other_->port()));
  EXPECT_EQ(InstalledNames(Text(u"\\\\OTHER")), InstalledNames(Missing()));
  const std::vector<float> local = RunTwoInputs(Missing());
  const std::vector<float> remote = RunTwoInputs(Text(u"\\\\OTHER"));
  ASSERT_EQ(remote.size(), 2000u);
  EXPECT_NEAR(remote[0], 5.0f, 0.01f);
  EXPECT_EQ(remote, local);
}

TEST(RemoteNamespaces, TheRoadBetweenTwoNetworkNamespaces) {
  if (getenv(kInsideVariable) != nullptr) GTEST_SKIP() << "the outer test does not run inside";
  const test_support::CommandRun probe = test_support::RunCommand("unshare -rn ip link show lo 2>&1");
  if (!WIFEXITED(probe.status) || WEXITSTATUS(probe.status) != 0) {
    GTEST_SKIP() << "network namespaces are not permitted here (unshare -rn with ip failed): " << probe.output;
  }
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  const test_support::CommandRun inner = test_support::RunCommand(
      std::string(kInsideVariable) + "=1 unshare -rn " + self +
      " --gtest_also_run_disabled_tests --gtest_filter='RemoteAcrossNamespacesTest.*' 2>&1");
  ASSERT_TRUE(WIFEXITED(inner.status)) << inner.output;
  EXPECT_EQ(WEXITSTATUS(inner.status), 0) << inner.output;
  EXPECT_NE(inner.output.find("[  PASSED  ] 1 test."), std::string::npos) << inner.output;
  EXPECT_EQ(inner.output.find("SKIPPED"), std::string::npos) << inner.output;
}

}  // namespace
