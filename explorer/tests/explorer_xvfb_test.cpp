// The explorer program itself on an X display of its own (Xvfb): started in
// an empty folder on a private registry and runtime folder with the default
// simulated machine, its main window comes up, and SIGTERM ends it as the
// signal's default action (no crash, no hang on the way out).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <csignal>
#include <filesystem>
#include <string>

#include "program_under_xvfb_test.h"

namespace {

namespace fs = std::filesystem;

class ExplorerUnderXvfb : public vorq::testing::ProgramUnderXvfbTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(StartMachine("brisel-xvfb", QVN_REGSVR));
    if (IsSkipped()) return;
    projects_ = folder_ / "projects";
    ASSERT_TRUE(fs::create_directory(projects_));
  }

  fs::path projects_;
};

TEST_F(ExplorerUnderXvfb, TheMainWindowComesUpAndSigtermEndsTheProgram) {
  fs::create_directories(QUENDO_ARTIFACTS_DIR);
  test_support::XvfbProgram brisel;
  brisel.program = BRISEL;
  brisel.folder = projects_;
  brisel.title = "Brisel";
  brisel.waitSeconds = 10;
  brisel.graceSeconds = 5;
  brisel.picture = QUENDO_ARTIFACTS_DIR "/explorer_xvfb.xwd";
  const test_support::XvfbRun run = test_support::RunUnderXvfb(brisel);
  const std::string& log = run.log;
  ASSERT_TRUE(WIFEXITED(run.status)) << log;
  ASSERT_EQ(WEXITSTATUS(run.status), 0) << log;
  EXPECT_EQ(run.lines.count("window"), 1u) << log;
  ASSERT_EQ(run.lines.count("Map State"), 1u) << log;
  EXPECT_EQ(run.lines.at("Map State"), "IsViewable") << log;
  ASSERT_EQ(run.lines.count("exit"), 1u) << log;
  EXPECT_EQ(run.lines.at("exit"), std::to_string(128 + SIGTERM)) << "ended by SIGTERM\n" << log;
  // Its new project was not saved: nothing was written in its folder.
  EXPECT_FALSE(fs::exists(projects_ / "Project1.qvx")) << log;
}

}  // namespace
