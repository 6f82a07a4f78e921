// The grid widget's demo program on an X display of its own (Xvfb): started
// on a private registry and runtime folder with the default simulated
// machine, its window comes up with the widget, and SIGTERM ends it the way
// closing the window does, with exit status 0.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <string>

#include "program_under_xvfb_test.h"

namespace {

class DemoUnderXvfb : public vorq::testing::ProgramUnderXvfbTest {
 protected:
  void SetUp() override { StartMachine("grid-demo", QVN_REGSVR); }
};

TEST_F(DemoUnderXvfb, TheWindowComesUpAndSigtermEndsTheDemoCleanly) {
  test_support::XvfbProgram demo;
  demo.program = LUMETRA_GRID_DEMO;
  demo.folder = folder_;
  demo.title = "Lumetra grid widget";
  demo.waitSeconds = 60;
  demo.graceSeconds = 30;
  test_support::XvfbRun run = test_support::RunUnderXvfb(demo);
  const std::string& log = run.log;
  ASSERT_TRUE(WIFEXITED(run.status)) << log;
  ASSERT_EQ(WEXITSTATUS(run.status), 0) << log;
  EXPECT_EQ(run.lines.count("window"), 1u) << log;
  EXPECT_EQ(run.lines["Map State"], "IsViewable") << log;
  EXPECT_EQ(run.lines["Width"], "1200") << log;
  // The demo shuts the widget and the model down and ends with status 0.
  EXPECT_EQ(run.lines["exit"], "0") << log;
}

}  // namespace
