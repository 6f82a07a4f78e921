// An installed prefix runs every program it holds. The build is installed
// into a fresh prefix, which is then moved, and each program starts from the
// moved prefix on private state (registry, HOME, XDG folders, runtime
// folder; the offscreen platform for the windows): the registration program
// records the prefix's servers, the remote-device server listens on the port
// its registry value names until SIGTERM ends it, and each window program
// shows its window (seen and closed by the window probe, as its user would
// close it) and ends with success.
//   QUENDO_BUILD_DIR   the build to install
//   QUENDO_PROBE_DIR   the folder holding generic/ with the window probe
//   QUENDO_ARTIFACTS_DIR  where the windows' pictures go
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "registry/database.h"
#include "registry/reg_helpers.h"
#include "remote/settings.h"
#include "testing/command_run.h"
#include "testing/loopback_ports.h"
#include "testing/temp_folder.h"
#include "testing/wait_until.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using std::chrono::seconds;

std::string ReadFile(const fs::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A child program started with the private environment; its output goes to
// a file.
class Child {
 public:
  Child(const std::vector<std::string>& argv, const std::map<std::string, std::string>& environment,
        const fs::path& folder, const fs::path& log) {
    std::map<std::string, std::string> merged;
    for (char** entry = environ; *entry != nullptr; ++entry) {
      const std::string text = *entry;
      const auto equals = text.find('=');
      if (equals != std::string::npos) merged[text.substr(0, equals)] = text.substr(equals + 1);
    }
    for (const auto& [name, value] : environment) merged[name] = value;
    std::vector<std::string> strings;
    for (const auto& [name, value] : merged) strings.push_back(name + "=" + value);
    std::vector<char*> envp, args;
    for (std::string& text : strings) envp.push_back(text.data());
    envp.push_back(nullptr);
    std::vector<std::string> arguments = argv;
    for (std::string& argument : arguments) args.push_back(argument.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    if (posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Child() {
    if (pid_ > 0 && !ended_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status_, 0);
    }
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  bool started() const { return pid_ > 0; }
  void Signal(int signal) const { ::kill(pid_, signal); }
  // Whether it ended within the bound; its status is then in status().
  bool AwaitEnd(std::chrono::milliseconds bound) {
    return test_support::WaitUntil(
        [&] {
          if (!ended_) ended_ = ::waitpid(pid_, &status_, WNOHANG) == pid_;
          return ended_;
        },
        bound);
  }
  bool EndedWithSuccess() const { return ended_ && WIFEXITED(status_) && WEXITSTATUS(status_) == 0; }
  int status() const { return status_; }

 private:
  pid_t pid_ = -1;
  int status_ = -1;
  bool ended_ = false;
};

// The build installed once for the whole program, then moved.
class MovedPrefix : public ::testing::Environment {
 public:
  void SetUp() override {
    const fs::path staged = work_ / "staged";
    const test_support::CommandRun install = test_support::RunCommand(
        "cmake --install '" QUENDO_BUILD_DIR "' --prefix '" + staged.string() + "' 2>&1");
    installOutput_ = install.output;
    if (install.status != 0) return;
    fs::create_directory(work_ / "moved");
    fs::rename(staged, Prefix());
  }
  static fs::path Prefix() { return work_ / "moved" / "prefix"; }
  static const fs::path& Work() { return work_.path(); }
  static const std::string& InstallOutput() { return installOutput_; }

 private:
  static inline test_support::TempFolder work_{"quendo-installed"};
  static inline std::string installOutput_;
};

[[maybe_unused]] ::testing::Environment* const kMovedPrefix = ::testing::AddGlobalTestEnvironment(new MovedPrefix);

class InstalledPrefix : public ::testing::Test {
 protected:
  static fs::path Prefix() { return MovedPrefix::Prefix(); }

  void SetUp() override {
    ASSERT_TRUE(fs::is_directory(Prefix())) << MovedPrefix::InstallOutput();
    // Short names: the runtime folder's sockets must fit a socket address.
    static int tests = 0;
    home_ = MovedPrefix::Work() / ("h" + std::to_string(++tests));
    for (const char* folder : {"config", "data", "cache", "runtime", "run"}) fs::create_directories(home_ / folder);
    fs::permissions(home_ / "runtime", fs::perms::owner_all, fs::perm_options::replace);
    environment_ = {{"HOME", home_.string()},
                    {"XDG_CONFIG_HOME", (home_ / "config").string()},
                    {"XDG_DATA_HOME", (home_ / "data").string()},
                    {"XDG_CACHE_HOME", (home_ / "cache").string()},
                    {"XDG_RUNTIME_DIR", (home_ / "runtime").string()},
                    {"VORQ_REGISTRY", (home_ / "registry.db").string()},
                    {"QT_QPA_PLATFORM", "offscreen"}};
    // As in every whole-program run of a sanitized build: the leak checker's
    // walk of a GUI program's threads at exit is not reliable, so the
    // programs started here leave leaks to the tests of their code.
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    environment_["ASAN_OPTIONS"] = std::string(sanitizer ? sanitizer : "") + (sanitizer ? ":" : "") + "detect_leaks=0";
    const test_support::CommandRun registration = Run({Program("qvnregsvr")});
    ASSERT_EQ(registration.status, 0) << registration.output;
    registrationOutput_ = registration.output;
  }

  static std::string Program(const std::string& name) { return (Prefix() / "bin" / name).string(); }

  // Runs a program to its end (bounded) and keeps its output.
  test_support::CommandRun Run(const std::vector<std::string>& argv,
                               const std::map<std::string, std::string>& extra = {}) {
    std::map<std::string, std::string> environment = environment_;
    for (const auto& [name, value] : extra) environment[name] = value;
    const fs::path log = home_ / "run" / (fs::path(argv[0]).filename().string() + ".log");
    Child child(argv, environment, home_ / "run", log);
    test_support::CommandRun run;
    if (!child.started()) return run;
    if (child.AwaitEnd(seconds(60))) run.status = child.status();
    run.output = ReadFile(log);
    return run;
  }

  fs::path home_;
  std::map<std::string, std::string> environment_;
  std::string registrationOutput_;
};

TEST_F(InstalledPrefix, TheRegistrationProgramRecordsTheModelAndTheServerOfThePrefix) {
  const fs::path lib = fs::canonical(Prefix() / "lib");
  for (const char* server : {"libQuendo.so", "libQuendoServer.so"}) {
    EXPECT_NE(registrationOutput_.find((lib / server).string() + ": DllRegisterServer succeeded"), std::string::npos)
        << registrationOutput_;
  }
}

// Nothing installed looks for its libraries in the build.
TEST_F(InstalledPrefix, NoProgramOrLibraryNamesTheBuildInItsRunPath) {
  int files = 0;
  for (const char* folder : {"bin", "lib"}) {
    for (const fs::directory_entry& entry : fs::directory_iterator(Prefix() / folder)) {
      if (!entry.is_regular_file()) continue;
      const test_support::CommandRun dynamic =
          test_support::RunCommand("readelf -d '" + entry.path().string() + "' 2>/dev/null | grep -i 'r.*path'");
      EXPECT_EQ(dynamic.output.find(QUENDO_BUILD_DIR), std::string::npos) << entry.path() << "\n" << dynamic.output;
      ++files;
    }
  }
  EXPECT_GT(files, 40);
}

TEST_F(InstalledPrefix, TheServerListensOnItsConfiguredPortUntilSigterm) {
  const test_support::LoopbackPortPair ports;
  registry::UseDatabase(environment_.at("VORQ_REGISTRY"));
  registry::WriteDword(HKEY_LOCAL_MACHINE, remote::kServerKey, "Port", ports.commandPort());
  registry::UseDatabase("");
  const fs::path log = home_ / "server.log";
  Child server({Program("quendo-server")}, environment_, home_ / "run", log);
  ASSERT_TRUE(server.started());
  // The server listens before it says so: wait for both.
  const auto serving = [&] {
    return test_support::AcceptsOnLoopback(ports.commandPort()) &&
           ReadFile(log).find("quendo-server: serving") != std::string::npos;
  };
  ASSERT_TRUE(test_support::WaitUntil([&] { return serving() || server.AwaitEnd({}); }, seconds(30))) << ReadFile(log);
  ASSERT_TRUE(test_support::AcceptsOnLoopback(ports.commandPort())) << ReadFile(log);
  EXPECT_NE(ReadFile(log).find("quendo-server: serving"), std::string::npos) << ReadFile(log);
  server.Signal(SIGTERM);
  ASSERT_TRUE(server.AwaitEnd(seconds(30))) << ReadFile(log);
  EXPECT_TRUE(server.EndedWithSuccess()) << server.status() << "\n" << ReadFile(log);
}

// Each window program, started with the probe: its window is shown, and it
// ends with success once the window is closed.
struct WindowProgram {
  const char* program;
  const char* title;
};

class InstalledWindowProgram : public InstalledPrefix, public ::testing::WithParamInterface<WindowProgram> {
 protected:
  // Runs the program with the window probe; `shown` gets the title of the
  // window it saw and closed.
  test_support::CommandRun RunProbed(const WindowProgram& program, std::string& shown) {
    fs::create_directories(QUENDO_ARTIFACTS_DIR);
    const fs::path picture = fs::path(QUENDO_ARTIFACTS_DIR) / (std::string("installed_") + program.program + ".png");
    fs::remove(picture);
    const fs::path report = home_ / "probe.txt";
    const test_support::CommandRun run =
        Run({Program(program.program)}, {{"QT_PLUGIN_PATH", QUENDO_PROBE_DIR},
                                         {"QT_QPA_GENERIC_PLUGINS", "quendo_window_probe"},
                                         {"QUENDO_PROBE_TITLE", program.title},
                                         {"QUENDO_PROBE_REPORT", report.string()},
                                         {"QUENDO_PROBE_PICTURE", picture.string()}});
    shown = ReadFile(report);
    EXPECT_TRUE(fs::exists(picture)) << picture;
    return run;
  }
};

TEST_P(InstalledWindowProgram, ShowsItsWindowAndEndsWhenItIsClosed) {
  std::string shown;
  const test_support::CommandRun run = RunProbed(GetParam(), shown);
  EXPECT_NE(shown.find(std::string("shown: ") + GetParam().title), std::string::npos) << run.output;
  ASSERT_TRUE(WIFEXITED(run.status)) << run.status << "\n" << run.output;
  EXPECT_EQ(WEXITSTATUS(run.status), 0) << run.output;
}

INSTANTIATE_TEST_SUITE_P(Programs, InstalledWindowProgram,
                         ::testing::Values(WindowProgram{"brisel", "Brisel"}, WindowProgram{"vorqcfg", ""},
                                           WindowProgram{"lumetra_grid_demo", ""}, WindowProgram{"FetchData", ""},
                                           WindowProgram{"PeekData", ""}),
                         [](const ::testing::TestParamInfo<WindowProgram>& info) { return info.param.program; });

}  // namespace

namespace {

// The tray launcher needs a system tray, which the offscreen platform has
// not: started from the prefix it finds its libraries and says so in its box
// and on standard error, and ends.
TEST_F(InstalledWindowProgram, TheTrayLauncherSaysThereIsNoTrayAndEnds) {
  std::string shown;
  const test_support::CommandRun run = RunProbed({"tivorne", "Tivorne"}, shown);
  EXPECT_NE(shown.find("shown: "), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("tivorne: This desktop has no system tray"), std::string::npos) << run.output;
  ASSERT_TRUE(WIFEXITED(run.status)) << run.status << "\n" << run.output;
  EXPECT_EQ(WEXITSTATUS(run.status), 1) << run.output;
}

// run.sh's sample project is written by the prefix's program as well.
TEST_F(InstalledPrefix, TheSampleProjectIsWritten) {
  if (!fs::exists(Prefix() / "bin" / "brisel_sample")) GTEST_SKIP() << "the build has no sample-project program";
  const fs::path sample = home_ / "sample";
  const test_support::CommandRun written = Run({Program("brisel_sample"), sample.string()});
  ASSERT_EQ(written.status, 0) << written.output;
  EXPECT_GT(fs::file_size(sample / "Sample.qvx"), 0u) << written.output;
}

}  // namespace
