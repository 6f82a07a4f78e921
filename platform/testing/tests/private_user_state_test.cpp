// Each test program runs on a HOME, XDG folders and registry of its own:
// the user's are never reached, programs a test starts share the test's,
// and nothing is left behind.
#include <gtest/gtest.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#include "registry/database.h"
#include "testing/command_run.h"
#include "testing/temp_folder.h"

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

// Started by the tests below: says where its state lies and, as a
// death-test child or a killed program would, leaves a folder in the
// temporary folder.
TEST(PrivateUserState, DISABLED_SaysWhereItsStateLies) {
  for (const char* name : {"QUENDO_TEST_STATE", "HOME", "VORQ_REGISTRY"}) {
    std::cout << name << ": " << Variable(name) << "\n";
  }
  std::string litter = (std::filesystem::temp_directory_path() / "left-behind-XXXXXX").string();
  ASSERT_NE(mkdtemp(litter.data()), nullptr);
}

// This program run as ctest would, with `environment` ("NAME=value ...")
// on top of nothing inherited of the state but what it names.
test_support::CommandRun RunSelf(const std::string& environment) {
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
  return test_support::RunCommand("env -u QUENDO_TEST_STATE " + environment + " '" + self.string() +
                                  "' --gtest_also_run_disabled_tests "
                                  "--gtest_filter=PrivateUserState.DISABLED_SaysWhereItsStateLies");
}

std::string Line(const test_support::CommandRun& run, const std::string& key) {
  return run.lines.contains(key) ? run.lines.at(key) : "";
}

TEST(PrivateUserState, EachRunGetsAFreshOneAndLeavesNothingBehind) {
  const test_support::TempFolder temporary("private-state-temp");
  const test_support::CommandRun run = RunSelf("TMPDIR='" + temporary.path().string() + "'");
  ASSERT_EQ(run.status, 0) << run.output;
  const std::string other = Line(run, "QUENDO_TEST_STATE");
  ASSERT_FALSE(other.empty()) << run.output;
  EXPECT_NE(other, Variable("QUENDO_TEST_STATE"));
  EXPECT_FALSE(std::filesystem::exists(other)) << "removed when the program ended";
  EXPECT_TRUE(std::filesystem::is_empty(temporary.path())) << "what the program left in its temporary folder went too";
}

// A state a program inherits is shared only while it is one: a private folder
// of this user's that HOME, the XDG folders, the registry and the temporary
// folder all point into. Anything else gets a fresh state, never the folders
// the variables name.
TEST(PrivateUserState, AnInheritedNameIsSharedOnlyWhileTheStateHolds) {
  const std::string state = Variable("QUENDO_TEST_STATE");
  const test_support::TempFolder open("private-state-open");
  std::filesystem::create_directories(open / "home");
  std::filesystem::permissions(open.path(), std::filesystem::perms(0755));
  std::string openState = "QUENDO_TEST_STATE='" + open.path().string() + "'";
  for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME",
                           "XDG_RUNTIME_DIR", "TMPDIR"}) {
    openState += std::string(" ") + name + "='" + (open / "home").string() + "'";
  }
  openState += " VORQ_REGISTRY='" + (open / "registry.db").string() + "'";
  const passwd* user = getpwuid(getuid());
  ASSERT_NE(user, nullptr);
  struct Case {
    const char* what;
    std::string environment;
    bool shared;
  };
  const Case cases[] = {
      {"the parent's state as it is", "QUENDO_TEST_STATE='" + state + "'", true},
      {"another folder", "QUENDO_TEST_STATE='" + open.path().string() + "'", false},
      {"HOME outside it", "QUENDO_TEST_STATE='" + state + "' HOME='" + user->pw_dir + "'", false},
      {"the registry beside it", "QUENDO_TEST_STATE='" + state + "' VORQ_REGISTRY='" + state + "/../registry.db'",
       false},
      {"no runtime folder", "-u XDG_RUNTIME_DIR QUENDO_TEST_STATE='" + state + "'", false},
      {"a folder others may read", openState, false},
  };
  for (const Case& c : cases) {
    const test_support::CommandRun run = RunSelf(c.environment);
    ASSERT_EQ(run.status, 0) << c.what << ": " << run.output;
    const std::string used = Line(run, "QUENDO_TEST_STATE");
    EXPECT_EQ(used == state, c.shared) << c.what << ": " << used;
    EXPECT_TRUE(Line(run, "HOME").starts_with(used + "/")) << c.what << ": " << run.output;
    EXPECT_TRUE(Line(run, "VORQ_REGISTRY").starts_with(used + "/")) << c.what << ": " << run.output;
  }
}

}  // namespace
