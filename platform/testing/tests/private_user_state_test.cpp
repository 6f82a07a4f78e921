// Each test program runs on a HOME, XDG folders and registry of its own:
// the user's are never reached, programs a test starts share the test's,
// and nothing is left behind.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#include "registry/database.h"
#include "testing/command_run.h"

namespace {

std::string Variable(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

TEST(PrivateUserState, HomeXdgFoldersAndRegistryLieInAFolderOfTheProgramsOwn) {
  const std::string root = Variable("QUENDO_TEST_STATE");
  ASSERT_FALSE(root.empty());
  const passwd* user = getpwuid(getuid());
  ASSERT_NE(user, nullptr);
  for (const char* name :
       {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR",
        "VORQ_REGISTRY"}) {
    EXPECT_TRUE(Variable(name).starts_with(root + "/")) << name << "=" << Variable(name);
  }
  EXPECT_NE(Variable("HOME"), user->pw_dir);
  EXPECT_EQ(registry::DefaultDatabasePath(), Variable("VORQ_REGISTRY"));
  struct stat runtime {};
  ASSERT_EQ(stat(Variable("XDG_RUNTIME_DIR").c_str(), &runtime), 0);
  EXPECT_TRUE(S_ISDIR(runtime.st_mode));
  EXPECT_EQ(runtime.st_mode & 0777, 0700u);
  EXPECT_EQ(runtime.st_uid, getuid());
}

TEST(PrivateUserState, ProgramsATestStartsShareIt) {
  const test_support::CommandRun run = test_support::RunCommand("printf 'home: %s\\n' \"$HOME\"");
  EXPECT_EQ(run.lines.at("home"), Variable("HOME"));
}

// Started by the test below.
TEST(PrivateUserState, DISABLED_SaysWhereItsStateLies) { std::cout << "state: " << Variable("QUENDO_TEST_STATE") << "\n"; }

TEST(PrivateUserState, EachRunGetsAFreshOneAndLeavesNothingBehind) {
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
  // As ctest starts a test: nothing inherited.
  const test_support::CommandRun run = test_support::RunCommand(
      "env -u QUENDO_TEST_STATE '" + self.string() +
      "' --gtest_also_run_disabled_tests --gtest_filter=PrivateUserState.DISABLED_SaysWhereItsStateLies");
  ASSERT_EQ(run.status, 0) << run.output;
  const std::string other = run.lines.contains("state") ? run.lines.at("state") : "";
  ASSERT_FALSE(other.empty()) << run.output;
  EXPECT_NE(other, Variable("QUENDO_TEST_STATE"));
  EXPECT_FALSE(std::filesystem::exists(other)) << "removed when the program ended";
}

}  // namespace
