// The applet's program on an X display of its own (Xvfb), on a private
// registry and runtime folder with the default simulated machine: its
// inventory window comes up, and SIGTERM closes it the way the user would,
// so the program ends with success after its end-of-dialog work.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <string>

#include "program_under_xvfb_test.h"

namespace {

class VorqcfgUnderXvfb : public vorq::testing::ProgramUnderXvfbTest {
 protected:
  void SetUp() override { StartMachine("vorqcfg-xvfb"); }
};

TEST_F(VorqcfgUnderXvfb, TheInventoryComesUpAndSigtermClosesItCleanly) {
  test_support::XvfbProgram vorqcfg;
  vorqcfg.program = VORQCFG;
  vorqcfg.folder = folder_;
  vorqcfg.title = "Vyx Configuration ";
  vorqcfg.screen = "1024x768x24";
  const test_support::XvfbRun run = test_support::RunUnderXvfb(vorqcfg);
  const std::string& log = run.log;
  ASSERT_TRUE(WIFEXITED(run.status)) << log;
  ASSERT_EQ(WEXITSTATUS(run.status), 0) << log;
  EXPECT_EQ(run.lines.count("window"), 1u) << log;
  ASSERT_EQ(run.lines.count("Map State"), 1u) << log;
  EXPECT_EQ(run.lines.at("Map State"), "IsViewable") << log;
  ASSERT_EQ(run.lines.count("exit"), 1u) << log;
  EXPECT_EQ(run.lines.at("exit"), "0") << "the dialog closed and the program ended by itself\n" << log;
}

}  // namespace
