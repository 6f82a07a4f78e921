// A folder of the user's state, and every folder it lies in, must be the
// user's alone: tried with folders another user owns or may write in, made
// by chown (only root gives a folder away, so those cases run as root).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "ownership/state_path.h"
#include "testing/temp_folder.h"

namespace {

namespace fs = std::filesystem;

constexpr uid_t kOther = 46102;

void MakeFolder(const fs::path& path, mode_t mode, uid_t owner) {
  ASSERT_EQ(::mkdir(path.c_str(), 0700), 0) << path;
  ASSERT_EQ(::chown(path.c_str(), owner, static_cast<gid_t>(-1)), 0) << path;
  ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
}

TEST(StatePath, EveryFolderOnTheWayIsTheUsersAloneBeforeAnythingIsMade) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root gives a folder to another user here";
  test_support::TempFolder temp{"state-path"};
  const fs::path t = temp.path();
  MakeFolder(t / "theirs-shared", 01777, kOther);     // another user's 1777 folder
  MakeFolder(t / "theirs-shared" / "mine", 0700, 0);  // mine, but in it: they may rename it
  MakeFolder(t / "shared", 01777, 0);                 // like the system's temporary folder
  MakeFolder(t / "shared" / "private", 0700, 0);
  MakeFolder(t / "shared" / "open", 0755, 0);
  MakeFolder(t / "theirs", 0755, kOther);
  MakeFolder(t / "group", 0770, 0);
  MakeFolder(t / "fine", 0700, 0);
  fs::create_directory_symlink(t / "theirs-shared", t / "link-to-theirs");
  {
    MakeFolder(t / "fine" / "quendo", 0700, 0);
    const fs::path planted = t / "fine" / "quendo" / "registry.db";
    ASSERT_EQ(::close(::creat(planted.c_str(), 0600)), 0);
    ASSERT_EQ(::chown(planted.c_str(), kOther, static_cast<gid_t>(-1)), 0);
  }
  struct Case {
    const char* what;
    ownership::StatePath path;
    std::string fault;     // part of the refusal; empty when fit
    fs::path neverMade;    // what the refusal must leave unmade
  } cases[] = {
      {"a data folder in another user's 1777 folder", {"XDG_DATA_HOME", t / "theirs-shared" / "data", "quendo/registry.db", true},
       "the folder " + std::string(t / "theirs-shared") + " lets others rename", t / "theirs-shared" / "data"},
      {"a cache folder one level below it", {"XDG_CACHE_HOME", t / "theirs-shared" / "mine" / "cache", "quendo-runtime"},
       "the folder " + std::string(t / "theirs-shared") + " lets others rename", t / "theirs-shared" / "mine" / "cache"},
      {"a config folder through a link to it", {"XDG_CONFIG_HOME", t / "link-to-theirs" / "config", "quendo"},
       "the folder " + std::string(t / "theirs-shared") + " lets others rename", t / "theirs-shared" / "config"},
      {"HOME in a folder of another user's", {"HOME", t / "theirs" / "home", ".config/quendo"},
       "the folder " + std::string(t / "theirs") + " lets others rename", t / "theirs" / "home"},
      {"a config folder that is another user's", {"XDG_CONFIG_HOME", t / "theirs", "quendo"},
       "is not this user's own (it belongs to user 46102)", t / "theirs" / "quendo"},
      {"a folder the group may write", {"XDG_DATA_HOME", t / "group", "quendo"}, "may be written by others",
       t / "group" / "quendo"},
      {"the shared folder itself", {"XDG_CACHE_HOME", t / "shared", "quendo-runtime"},
       "may be written by others", t / "shared" / "quendo-runtime"},
      {"a folder open to others in the shared one", {"XDG_CACHE_HOME", t / "shared" / "open", "quendo-runtime"},
       "which others may write in, and is not this user's own with mode 0700", t / "shared" / "open" / "quendo-runtime"},
      {"a registry file of another user's", {"XDG_DATA_HOME", t / "fine", "quendo/registry.db", true},
       "is not this user's own (it belongs to user 46102)", {}},
      {"a folder the user made 0700 in the shared one", {"XDG_CACHE_HOME", t / "shared" / "private", "quendo-runtime"}, "", {}},
      {"the runtime folder made in the shared one", {"XDG_RUNTIME_DIR", t / "shared", "quendo", false, false}, "", {}},
      {"a fresh folder of the user's own", {"XDG_DATA_HOME", t / "fine" / "data", "quendo/registry.db", true}, "", {}},
  };
  for (const Case& c : cases) {
    const std::string fault = ownership::StatePathFault(c.path, true);
    if (c.fault.empty()) {
      EXPECT_EQ(fault, "") << c.what;
      continue;
    }
    EXPECT_EQ(fault.rfind(c.path.namedBy + " names " + c.path.named.string() + ", and ", 0), 0u) << c.what << ": " << fault;
    EXPECT_NE(fault.find(c.fault), std::string::npos) << c.what << ": " << fault;
    if (!c.neverMade.empty()) {
      EXPECT_FALSE(fs::exists(c.neverMade)) << c.what << ": made before the check";
    }
  }
  // What was made is the user's own, mode 0700.
  for (const fs::path& made : {t / "fine" / "data" / "quendo", t / "shared" / "quendo", t / "shared" / "private" / "quendo-runtime"}) {
    struct stat status {};
    ASSERT_EQ(::lstat(made.c_str(), &status), 0) << made;
    EXPECT_EQ(status.st_mode & 07777, 0700u) << made;
  }
}

}  // namespace

namespace {

// The value a variable holds is shown as set when it is refused for itself:
// not an absolute path, or holding a control character (written \x0a);
// nothing is made for it. However long, the refusal stays short.
TEST(StatePath, AValueNotAbsoluteOrHoldingAControlCharacterIsRefusedShowingIt) {
  test_support::TempFolder temp{"state-path-value"};
  const fs::path t = temp.path();
  const struct {
    const char* what;
    ownership::StatePath path;
    std::string fault;
  } cases[] = {
      {"a registry named relative", {"VORQ_REGISTRY", "registry.db", {}, true, false},
       "VORQ_REGISTRY names registry.db, which is not an absolute path"},
      {"a registry whose name holds a line break", {"VORQ_REGISTRY", t / "new\nline" / "registry.db", {}, true, false},
       "VORQ_REGISTRY names " + (t / "new\\x0aline" / "registry.db").string() +
           ", which holds a control character (0x0a)"},
      {"a data folder holding a tab", {"XDG_DATA_HOME", t / "tab\there", "quendo/registry.db", true},
       "XDG_DATA_HOME names " + (t / "tab\\x09here").string() + ", which holds a control character (0x09)"},
  };
  for (const auto& c : cases) EXPECT_EQ(ownership::StatePathFault(c.path, true), c.fault) << c.what;
  EXPECT_TRUE(fs::is_empty(t)) << "a folder was made for a refused value";

  const fs::path huge = t / std::string(1 << 20, 'h');
  const std::string fault = ownership::StatePathFault({"XDG_DATA_HOME", huge, "quendo", false}, true);
  EXPECT_LT(fault.size(), 1500u) << fault.substr(0, 300);
  EXPECT_EQ(fault.rfind("XDG_DATA_HOME names " + t.string() + "/hhh", 0), 0u) << fault.substr(0, 300);
}

// The folder of a state file, walked and then opened: the descriptor is the
// folder the walk passed (made 0700 when missing); a folder others may write
// in is not opened; without making, a missing folder is no fault.
TEST(StatePath, TheFolderOfAStateFileIsOpenedAsTheWalkPassedIt) {
  test_support::TempFolder temp{"state-path-open"};
  const fs::path t = temp.path();
  ASSERT_EQ(::mkdir((t / "open").c_str(), 0700), 0);
  ASSERT_EQ(::chmod((t / "open").c_str(), 0777), 0);
  std::string fault;

  const int fd = ownership::OpenStateFolder({"XDG_CONFIG_HOME", t / "config", "autostart/entry.desktop", true}, true,
                                            &fault);
  ASSERT_GE(fd, 0) << fault;
  struct stat opened {}, made {};
  ASSERT_EQ(::fstat(fd, &opened), 0);
  ::close(fd);
  ASSERT_EQ(::stat((t / "config" / "autostart").c_str(), &made), 0);
  EXPECT_EQ(opened.st_ino, made.st_ino);
  EXPECT_EQ(made.st_mode & 07777, 0700u);

  EXPECT_EQ(ownership::OpenStateFolder({"XDG_CONFIG_HOME", t / "open", "entry.desktop", true}, true, &fault), -1);
  EXPECT_EQ(fault, "XDG_CONFIG_HOME names " + (t / "open").string() + ", and the folder " + (t / "open").string() +
                       " may be written by others");

  EXPECT_EQ(ownership::OpenStateFolder({"XDG_CONFIG_HOME", t / "none", "autostart/entry.desktop", true}, false, &fault),
            -1);
  EXPECT_EQ(fault, "");
  EXPECT_FALSE(fs::exists(t / "none"));
}

}  // namespace
