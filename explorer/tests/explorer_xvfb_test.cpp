// The explorer program itself on an X display of its own (Xvfb): started in
// an empty folder on a private registry and runtime folder with the default
// simulated machine, its main window comes up, and SIGTERM ends it as the
// signal's default action (no crash, no hang on the way out).
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>

#include "private_machine.h"
#include "testing/command_run.h"
#include "registry/database.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kXvfbRun = "/usr/bin/xvfb-run";

using test_support::CommandRun;
using test_support::RunCommand;

class ExplorerUnderXvfb : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(kXvfbRun)) GTEST_SKIP() << "xvfb-run is not installed";
    std::string pattern = (fs::temp_directory_path() / "quendo-brisel-xvfb-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    const fs::path registryFile = folder_ / "registry.db";
    setenv("XDG_RUNTIME_DIR", folder_.c_str(), 1);
    setenv("VORQ_REGISTRY", registryFile.c_str(), 1);
    registry::UseDatabase(registryFile.string());
    const vorq::testing::PrivateMachine machine = vorq::testing::UsePrivateDefaultMachine(folder_);
    ASSERT_TRUE(machine.ok()) << machine.error;
    ASSERT_EQ(std::system(QVN_REGSVR " >/dev/null"), 0) << "the model's class recorded";
    projects_ = folder_ / "projects";
    ASSERT_TRUE(fs::create_directory(projects_));
  }
  void TearDown() override {
    if (!folder_.empty()) {
      EXPECT_EQ(vorq::testing::StopPrivateMachine(folder_), std::vector<std::string>{});
    }
  }

  fs::path folder_;
  fs::path projects_;
};

TEST_F(ExplorerUnderXvfb, TheMainWindowComesUpAndSigtermEndsTheProgram) {
  const std::string picture = QUENDO_ARTIFACTS_DIR "/explorer_xvfb.xwd";
  fs::create_directories(QUENDO_ARTIFACTS_DIR);
  const CommandRun run = RunCommand(std::string(kXvfbRun) + " -a -s '-screen 0 1280x1024x24' /bin/sh " BRISEL_UNDER_XVFB " " +
                             BRISEL " " + projects_.string() + " " + picture + " 2>&1");
  const std::string log = run.output + "\n--- brisel.log ---\n" + [&] {
    std::ostringstream text;
    if (FILE* file = std::fopen((projects_ / "brisel.log").c_str(), "r")) {
      char buffer[512];
      while (fgets(buffer, sizeof buffer, file) != nullptr) text << buffer;
      std::fclose(file);
    }
    return text.str();
  }();
  ASSERT_TRUE(WIFEXITED(run.status)) << log;
  ASSERT_EQ(WEXITSTATUS(run.status), 0) << log;
  EXPECT_EQ(run.lines.count("window"), 1u) << log;
  if (run.lines.count("Map State")) {
    EXPECT_EQ(run.lines.at("Map State"), "IsViewable") << log;
  }
  EXPECT_EQ(run.lines.count("exit"), 1u) << log;
  if (run.lines.count("exit")) {
    EXPECT_EQ(run.lines.at("exit"), std::to_string(128 + SIGTERM)) << "ended by SIGTERM\n" << log;
  }
  // The program made its empty project at start.
  ASSERT_TRUE(fs::exists(projects_ / "Project1.qvx")) << log;
  EXPECT_EQ(fs::file_size(projects_ / "Project1.qvx"), 0u);
}

}  // namespace
