// The grid widget's demo program on an X display of its own (Xvfb): started
// on a private registry and runtime folder with the default simulated
// machine, its window comes up with the widget, and SIGTERM ends it the way
// closing the window does, with exit status 0.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "private_machine.h"
#include "registry/database.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kXvfbRun = "/usr/bin/xvfb-run";

// A command's exit status, its output and the "key: value" lines in it.
struct CommandRun {
  int status = -1;
  std::string output;
  std::map<std::string, std::string> lines;
};

CommandRun RunCommand(const std::string& command) {
  CommandRun run;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[512];
  while (fgets(buffer, sizeof buffer, pipe) != nullptr) run.output += buffer;
  run.status = pclose(pipe);
  std::istringstream lines(run.output);
  for (std::string line; std::getline(lines, line);) {
    const auto colon = line.find(": ");
    if (colon != std::string::npos) run.lines[line.substr(0, colon)] = line.substr(colon + 2);
  }
  return run;
}

class DemoUnderXvfb : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(kXvfbRun)) GTEST_SKIP() << "xvfb-run is not installed";
    std::string pattern = (fs::temp_directory_path() / "quendo-grid-demo-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    const fs::path registryFile = folder_ / "registry.db";
    setenv("XDG_RUNTIME_DIR", folder_.c_str(), 1);
    setenv("VORQ_REGISTRY", registryFile.c_str(), 1);
    registry::UseDatabase(registryFile.string());
    const vorq::testing::PrivateMachine machine = vorq::testing::UsePrivateDefaultMachine(folder_);
    ASSERT_TRUE(machine.ok()) << machine.error;
    ASSERT_EQ(std::system(QVN_REGSVR " >/dev/null"), 0) << "the model's class recorded";
  }
  void TearDown() override {
    if (!folder_.empty()) {
      EXPECT_EQ(vorq::testing::StopPrivateMachine(folder_), std::vector<std::string>{});
    }
  }

  fs::path folder_;
};

TEST_F(DemoUnderXvfb, TheWindowComesUpAndSigtermEndsTheDemoCleanly) {
  // Test programs that start X servers side by side look for a free display
  // from different numbers, so that two do not take the same one at once.
  const std::string display = std::to_string(200 + getpid() % 500);
  CommandRun run = RunCommand(std::string(kXvfbRun) + " -a -n " + display +
                              " -s '-screen 0 1280x1024x24' /bin/sh " DEMO_UNDER_XVFB " " LUMETRA_GRID_DEMO " " +
                              folder_.string() + " 2>&1");
  std::ostringstream demoLog;
  demoLog << std::ifstream(folder_ / "demo.log").rdbuf();
  const std::string log = run.output + "\n--- demo.log ---\n" + demoLog.str();
  ASSERT_TRUE(WIFEXITED(run.status)) << log;
  ASSERT_EQ(WEXITSTATUS(run.status), 0) << log;
  EXPECT_EQ(run.lines.count("window"), 1u) << log;
  EXPECT_EQ(run.lines["Map State"], "IsViewable") << log;
  EXPECT_EQ(run.lines["Width"], "1200") << log;
  // The demo shuts the widget and the model down and ends with status 0.
  EXPECT_EQ(run.lines["exit"], "0") << log;
}

}  // namespace
