// The applet's program on an X display of its own (Xvfb), on a private
// registry and runtime folder with the default simulated machine: its
// inventory window comes up, and SIGTERM closes it the way the user would,
// so the program ends with success after its end-of-dialog work.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "private_machine.h"
#include "registry/database.h"
#include "testing/command_run.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kXvfbRun = "/usr/bin/xvfb-run";

std::string fileText(const fs::path& path) {
  std::ifstream file(path);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

class VorqcfgUnderXvfb : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(kXvfbRun)) GTEST_SKIP() << "xvfb-run is not installed";
    std::string pattern = (fs::temp_directory_path() / "quendo-vorqcfg-xvfb-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    const fs::path registryFile = folder_ / "registry.db";
    setenv("XDG_RUNTIME_DIR", folder_.c_str(), 1);
    setenv("VORQ_REGISTRY", registryFile.c_str(), 1);
    registry::UseDatabase(registryFile.string());
    const vorq::testing::PrivateMachine machine = vorq::testing::UsePrivateDefaultMachine(folder_);
    ASSERT_TRUE(machine.ok()) << machine.error;
  }
  void TearDown() override {
    if (!folder_.empty()) {
      EXPECT_EQ(vorq::testing::StopPrivateMachine(folder_), std::vector<std::string>{});
    }
  }

  fs::path folder_;
};

TEST_F(VorqcfgUnderXvfb, TheInventoryComesUpAndSigtermClosesItCleanly) {
  const test_support::CommandRun run = test_support::RunCommand(
      std::string(kXvfbRun) + " -a -s '-screen 0 1024x768x24' /bin/sh " VORQCFG_UNDER_XVFB " " VORQCFG " " +
      folder_.string() + " 2>&1");
  const std::string log = run.output + "\n--- vorqcfg.log ---\n" + fileText(folder_ / "vorqcfg.log");
  ASSERT_TRUE(WIFEXITED(run.status)) << log;
  ASSERT_EQ(WEXITSTATUS(run.status), 0) << log;
  EXPECT_EQ(run.lines.count("window"), 1u) << log;
  ASSERT_EQ(run.lines.count("Map State"), 1u) << log;
  EXPECT_EQ(run.lines.at("Map State"), "IsViewable") << log;
  ASSERT_EQ(run.lines.count("exit"), 1u) << log;
  EXPECT_EQ(run.lines.at("exit"), "0") << "the dialog closed and the program ended by itself\n" << log;
}

}  // namespace
