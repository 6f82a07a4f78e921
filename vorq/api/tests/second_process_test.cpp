// Two processes on one simulated machine description (the default machine,
// its network unit on this test's own port pair), sharing a registry and a
// runtime folder: this one and the open probe. A local device (the PCI board,
// the unit on the parallel port) is simulated in each process and is one
// opener's at a time across processes. The network unit is served by one
// process, reached by the others over TCP as a real unit, and goes with the
// process that serves it. Processes of two users (separate folders) each
// have a network unit of their own.
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "api_fixture.h"
#include "kernel/os_family.h"
#include "scan_run.h"
#include "tremolux_first_port.h"
#include "registry/database.h"
#include "sim/machine.h"
#include "sim/pelmora2000.h"
#include "testing/temp_folder.h"
#include "vorq/config_store/simulated_machine.h"
#include "vorq/vorq.h"

namespace vorq::api::testing {
namespace {

constexpr int kReplyTimeoutMs = 30000;

// Variables of the probe's environment: a value replaces this process's, no
// value removes it.
using Environment = std::vector<std::pair<std::string, std::optional<std::string>>>;

// This process's environment with the changes, as "NAME=value" entries.
std::vector<std::string> environmentWith(const Environment& changes) {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    const std::string name = text.substr(0, text.find('='));
    if (std::ranges::none_of(changes, [&](const auto& change) { return change.first == name; })) {
      entries.push_back(text);
    }
  }
  for (const auto& [name, value] : changes) {
    if (value) entries.push_back(name + "=" + *value);
  }
  return entries;
}

// The probe with a pipe each way; every wait on it is bounded.
class Probe {
 public:
  // The probe builds its machine before it reads a line: once it answered,
  // its machine runs.
  explicit Probe(const char* alias, const Environment& changes = {}) {
    const std::filesystem::path program =
        std::filesystem::read_symlink("/proc/self/exe").parent_path() / "vorq_open_probe";
    std::vector<std::string> entries = environmentWith(changes);
    std::vector<char*> envp;
    for (std::string& entry : entries) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string programText = program.string();
    std::string aliasText = alias;
    char* argv[] = {programText.data(), aliasText.data(), nullptr};
    int toChild[2];
    int fromChild[2];
    if (pipe2(toChild, O_CLOEXEC) != 0 || pipe2(fromChild, O_CLOEXEC) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(toChild[0], STDIN_FILENO);
      dup2(fromChild[1], STDOUT_FILENO);
      execve(argv[0], argv, envp.data());
      _exit(127);
    }
    close(toChild[0]);
    close(fromChild[1]);
    in_ = toChild[1];
    out_ = fromChild[0];
  }

  ~Probe() {
    if (in_ >= 0) close(in_);  // end of input: the probe closes and exits
    if (pid_ > 0) {
      // Bounded: the probe's output ends when it exits.
      while (readLine()) {
      }
      if (waitpid(pid_, nullptr, WNOHANG) == 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
      }
    }
    if (out_ >= 0) close(out_);
  }

  bool started() const { return pid_ > 0; }

  // Ends the probe's input and answers how it ended: its exit status, 128 +
  // the signal that killed it, or -1 when it did not end in time.
  int ended() {
    if (in_ >= 0) close(std::exchange(in_, -1));
    while (readLine()) {
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kReplyTimeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      pollfd none{-1, 0, 0};
      poll(&none, 0, 10);
    }
    return -1;
  }

  // Sends a command and answers the probe's reply line, or nullopt.
  std::optional<std::string> ask(const std::string& command) {
    const std::string line = command + "\n";
    if (write(in_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return std::nullopt;
    return readLine();
  }

 private:
  std::optional<std::string> readLine() {
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kReplyTimeoutMs);
    for (;;) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
      pollfd ready{out_, POLLIN, 0};
      if (left <= 0 || poll(&ready, 1, static_cast<int>(left)) <= 0) return std::nullopt;
      char c = 0;
      if (read(out_, &c, 1) != 1) return std::nullopt;
      if (c == '\n') return line;
      line += c;
    }
  }

  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
};

// The network unit's model in this process's machine.
sim::Pelmora2000* networkModel() {
  for (const auto& model : sim::runningMachine()->devices()) {
    if (auto* unit = dynamic_cast<sim::Pelmora2000*>(model.get())) return unit;
  }
  return nullptr;
}

class LocalDeviceTest : public ApiTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(LocalDeviceTest, IsLockedOutWhileHeldElsewhereAndEachProcessAcquiresFromItsOwn) {
  const char* alias = GetParam();
  const long handle = open(alias);
  ASSERT_NE(handle, VYX_INVALID_HANDLE) << "error " << lastError();

  Probe probe(alias);
  ASSERT_TRUE(probe.started());
  EXPECT_EQ(probe.ask("open"), "-1 98") << "in use, answered at once";

  EXPECT_EQ(acquireScans(handle, 100), "acquired 100 0");
  ASSERT_EQ(vyxClose(handle), VYX_ERROR_NONE);
  EXPECT_EQ(probe.ask("open"), "0 0") << "the probe's first handle";
  EXPECT_EQ(probe.ask("acquire 100"), "acquired 100 0") << "from the probe's own simulated device";

  // And the other way round: while the probe holds it, this process is out.
  EXPECT_EQ(open(alias), VYX_INVALID_HANDLE);
  EXPECT_EQ(lastError(), VYX_ERROR_LOCKED);
  EXPECT_EQ(probe.ask("close"), "closed 0");
  const long again = open(alias);
  ASSERT_NE(again, VYX_INVALID_HANDLE) << "error " << lastError();
  EXPECT_EQ(acquireScans(again, 100), "acquired 100 0");
}

INSTANTIATE_TEST_SUITE_P(Devices, LocalDeviceTest, ::testing::Values("PciBoard", "Unit1"));

// A board its own driver lists as present in every process: another
// process that starts its driver anew and opens and closes the board, over
// and over, never makes it vanish from this one's opens ("not found"); it is
// only ever locked while the other holds it.
// Under 9x the driver is the finder VxD, which lists the boards as it loads.
struct Personality {
  const char* name;
  kernel::OsFamily family;
  const char* variable;  // QUENDO_OS_FAMILY
};

class PciBoardPresenceTest : public ApiTest, public ::testing::WithParamInterface<Personality> {
 protected:
  void SetUp() override {
    kernel::SetOsFamily(GetParam().family);
    ApiTest::SetUp();
  }
  void TearDown() override {
    ApiTest::TearDown();
    kernel::SetOsFamily(kernel::OsFamily::WindowsNT);
  }
};

TEST_P(PciBoardPresenceTest, TheBoardStaysFoundWhileAnotherProcessStartsItsDriverAndOpensAndClosesIt) {
  constexpr int kOpens = 2000;
  Probe other("PciBoard", {{"QUENDO_OS_FAMILY", GetParam().variable}});
  ASSERT_TRUE(other.started());
  // The other process cycles a few times per request, until this one is done.
  std::atomic<bool> done{false};
  std::atomic<int> otherOpens{0};
  std::atomic<bool> otherAnswered{true};
  std::thread cycling([&] {
    while (!done && otherAnswered) {
      const std::optional<std::string> cycled = other.ask("cycle 5");
      otherAnswered = cycled.has_value();
      if (cycled) otherOpens += std::atoi(cycled->c_str() + std::strlen("cycled "));
    }
  });
  int notFound = 0;
  int opened = 0;
  for (int i = 0; i < kOpens && notFound <= 10; ++i) {
    const long handle = vyxOpen("PciBoard");
    if (handle != VYX_INVALID_HANDLE) {
      ++opened;
      EXPECT_EQ(vyxClose(handle), VYX_ERROR_NONE);
      continue;
    }
    const long error = lastError();
    notFound += error == VYX_ERROR_NOT_PRESENT ? 1 : 0;
    EXPECT_EQ(error, VYX_ERROR_LOCKED) << "open " << i;
  }
  done = true;
  cycling.join();
  EXPECT_EQ(notFound, 0);
  EXPECT_GT(opened, 0);
  EXPECT_TRUE(otherAnswered);
  EXPECT_GT(otherOpens.load(), 0) << "the other process never held the board meanwhile";
}

INSTANTIATE_TEST_SUITE_P(Personalities, PciBoardPresenceTest,
                         ::testing::Values(Personality{"NT", kernel::OsFamily::WindowsNT, "nt"},
                                           Personality{"Windows9x", kernel::OsFamily::Windows9x, "9x"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A program under 9x that used the Tremolux unit ends as programs do,
// leaving the VxDs to the exit handler: it ends with its own status, not
// in a crash of the drivers' stop.
class ProgramExitTest : public ApiTest {};

TEST_F(ProgramExitTest, A9xProgramThatUsedTheTremoluxEndsWithItsOwnStatus) {
  ASSERT_EQ(UseTremoluxOnFirstPort(folder_), "");
  Probe probe(kFirstPortTremolux, {{"QUENDO_OS_FAMILY", "9x"}});
  ASSERT_TRUE(probe.started());
  const std::optional<std::string> opened = probe.ask("open");
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->substr(opened->find(' ')), " 0") << *opened;
  EXPECT_EQ(probe.ask("close"), "closed 0");
  EXPECT_EQ(probe.ask("exit"), "exiting");
  EXPECT_EQ(probe.ended(), 0);
}

class TwoProcessNetworkUnitTest : public ApiTest {};

TEST_F(TwoProcessNetworkUnitTest, TheFirstMachineServesItAndBothProcessesAcquireFromIt) {
  // This process's machine was built first (set-up): it serves the unit.
  ASSERT_NE(networkModel(), nullptr);
  EXPECT_NE(networkModel()->network(), nullptr);
  Probe probe("NetworkUnit");
  ASSERT_TRUE(probe.started());
  EXPECT_EQ(probe.ask("machine"), "0 0") << "the probe's machine leaves the unit to this one, and says nothing";

  const long handle = open("NetworkUnit");
  ASSERT_NE(handle, VYX_INVALID_HANDLE) << "error " << lastError();
  EXPECT_EQ(probe.ask("open"), "-1 98");
  EXPECT_EQ(acquireScans(handle, 100), "acquired 100 0");
  ASSERT_EQ(vyxClose(handle), VYX_ERROR_NONE);

  EXPECT_EQ(probe.ask("open"), "0 0");
  EXPECT_EQ(probe.ask("acquire 100"), "acquired 100 0") << "over TCP from this process's unit";
  EXPECT_EQ(probe.ask("close"), "closed 0");
  const long again = open("NetworkUnit");
  ASSERT_NE(again, VYX_INVALID_HANDLE) << "error " << lastError();
  EXPECT_EQ(acquireScans(again, 100), "acquired 100 0");
}

TEST_F(TwoProcessNetworkUnitTest, TheUnitGoesWithTheProcessThatServesIt) {
  // Let the probe serve the unit: this process's machine is built after it.
  sim::stopMachine();
  auto server = std::make_unique<Probe>("NetworkUnit");
  ASSERT_TRUE(server->started());
  ASSERT_EQ(server->ask("machine"), "1 0");
  std::string error;
  ASSERT_NE(sim::startMachine(&error), nullptr) << error;
  ASSERT_NE(networkModel(), nullptr);
  EXPECT_EQ(networkModel()->network(), nullptr) << "not served here";
  EXPECT_TRUE(sim::runningMachine()->problems().empty());

  const long handle = open("NetworkUnit");
  ASSERT_NE(handle, VYX_INVALID_HANDLE) << "error " << lastError();
  EXPECT_EQ(acquireScans(handle, 100), "acquired 100 0") << "over TCP from the probe's unit";
  ASSERT_EQ(vyxClose(handle), VYX_ERROR_NONE);

  // The serving process ends: its unit answers no more, as one unplugged.
  server.reset();
  EXPECT_EQ(open("NetworkUnit"), VYX_INVALID_HANDLE);
  EXPECT_EQ(lastError(), VYX_ERROR_NOT_ONLINE) << "it is configured and its link reached: it stopped answering";

  // A machine built now serves it anew, and this process reaches it again.
  Probe next("NetworkUnit");
  ASSERT_TRUE(next.started());
  EXPECT_EQ(next.ask("machine"), "1 0");
  const long again = open("NetworkUnit");
  ASSERT_NE(again, VYX_INVALID_HANDLE) << "error " << lastError();
  EXPECT_EQ(acquireScans(again, 100), "acquired 100 0");
}

// Two users of one computer, each with a home and a store of their own and
// the built-in default machine, neither naming where the simulated network
// lies: each user's first process serves that user's network unit, and each
// user's acquisitions read their own unit. One uid here: the users differ by
// their folders, as two accounts' would; the second has no XDG_RUNTIME_DIR
// and keeps its runtime folder in its cache folder.
class PerUserNetworkTest : public ::testing::Test {
 protected:
  struct User {
    bool runtimeDir;
    test_support::TempFolder folder{"vorq-user"};
    Environment environment() const {
      const std::string home = folder.path().string();
      return {{"XDG_RUNTIME_DIR", runtimeDir ? std::optional(home) : std::nullopt},
              {"HOME", home},
              {"XDG_CACHE_HOME", std::nullopt},
              {"VORQ_REGISTRY", (folder / "registry.db").string()},
              {"QUENDO_MACHINE", std::nullopt},
              {"QUENDO_PORT_SHIFT", std::nullopt}};
    }
  };

  void SetUp() override {
    for (User& user : users_) {
      registry::UseDatabase((user.folder / "registry.db").string());
      ASSERT_TRUE(config_store::writeSimulatedMachineStore().ok());
    }
    registry::UseDatabase({});
  }

  User users_[2] = {{true}, {false}};
};

TEST_F(PerUserNetworkTest, EachUserAcquiresFromTheirOwnNetworkUnit) {
  Probe first("NetworkUnit", users_[0].environment());
  ASSERT_TRUE(first.started());
  ASSERT_EQ(first.ask("machine"), "1 0") << "the first user's machine serves their unit";
  // The second user's first process comes while the first user's unit listens.
  Probe second("NetworkUnit", users_[1].environment());
  ASSERT_TRUE(second.started());
  EXPECT_EQ(second.ask("machine"), "1 0") << "the second user's machine serves theirs, not left offline";

  const std::pair<Probe*, std::string> users[] = {{&first, "16"}, {&second, "32"}};
  for (const auto& [probe, raise] : users) EXPECT_EQ(probe->ask("raise " + raise), "raised 1");
  for (const auto& [probe, raise] : users) {
    EXPECT_EQ(probe->ask("open"), "0 0");
    EXPECT_EQ(probe->ask("acquire 100 " + raise), "acquired 100 0")
        << "every sample from this user's own unit, at its level + " << raise;
    EXPECT_EQ(probe->ask("close"), "closed 0");
  }
}

}  // namespace
}  // namespace vorq::api::testing
