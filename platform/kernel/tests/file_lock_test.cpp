// Exclusive resources across processes.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "kernel/file_lock.h"
#include "kernel/named_mutex.h"
#include "kernel/simulated_network.h"
#include "testing/temp_folder.h"

namespace {

// The cache folder the runtime folder falls back to, as XDG_CACHE_HOME names it.
ownership::StatePath CacheHome(const std::filesystem::path& folder) {
  ownership::StatePath cacheHome;
  cacheHome.namedBy = "XDG_CACHE_HOME";
  cacheHome.named = folder;
  return cacheHome;
}

using kernel::CrossProcessLock;

// XDG_RUNTIME_DIR for the scope.
class RuntimeDirectory {
 public:
  explicit RuntimeDirectory(const std::filesystem::path& folder) {
    if (const char* old = std::getenv("XDG_RUNTIME_DIR")) saved_ = old;
    setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
  }
  ~RuntimeDirectory() { saved_ ? setenv("XDG_RUNTIME_DIR", saved_->c_str(), 1) : unsetenv("XDG_RUNTIME_DIR"); }
  RuntimeDirectory(const RuntimeDirectory&) = delete;
  RuntimeDirectory& operator=(const RuntimeDirectory&) = delete;

 private:
  std::optional<std::string> saved_;
};

class FileLocks : public ::testing::Test {
 protected:
  test_support::TempFolder temp_{"kernel-locks"};
  kernel::PrivateFolder folder_ = kernel::PrivateFolder::Open(temp_.path());
};

TEST_F(FileLocks, HoldersExcludeEachOtherAndFilesArePrivate) {
  CrossProcessLock first("Ostrne2K0/../x", folder_);
  CrossProcessLock second("Ostrne2K0/../x", folder_);
  EXPECT_EQ(first.path().parent_path(), temp_.path()) << "the name cannot leave the folder";
  ASSERT_TRUE(first.TryAcquire(std::chrono::milliseconds(0)));
  EXPECT_FALSE(second.TryAcquire(std::chrono::milliseconds(20)));
  EXPECT_TRUE(second.heldElsewhere());
  struct stat status {};
  ASSERT_EQ(stat(first.path().c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);
  first.Release();
  EXPECT_TRUE(second.TryAcquire(std::chrono::milliseconds(0)));

  // A lock file that cannot be used is nobody's lock.
  std::filesystem::create_directory(temp_ / "taken.lock");
  CrossProcessLock unusable("taken", folder_);
  EXPECT_FALSE(unusable.TryAcquire(std::chrono::milliseconds(0)));
  EXPECT_FALSE(unusable.heldElsewhere());
}

TEST_F(FileLocks, AChildProcessWaitsUntilTheParentReleases) {
  CrossProcessLock parent("lpt1", folder_);
  CrossProcessLock child("lpt1", folder_);  // made before the fork: the child allocates nothing
  ASSERT_TRUE(parent.TryAcquire(std::chrono::milliseconds(0)));
  int toParent[2], toChild[2];
  ASSERT_EQ(pipe(toParent), 0);
  ASSERT_EQ(pipe(toChild), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // Exit code: 1 took it while held, 2 could not take it after release.
    int code = 0;
    if (child.TryAcquire(std::chrono::milliseconds(30))) code = 1;
    char byte = 'x';
    if (write(toParent[1], &byte, 1) != 1) code = 3;
    if (read(toChild[0], &byte, 1) != 1) code = 3;
    if (code == 0 && !child.TryAcquire(std::chrono::seconds(10))) code = 2;
    _exit(code);
  }
  char byte;
  ASSERT_EQ(read(toParent[0], &byte, 1), 1);
  parent.Release();
  ASSERT_EQ(write(toChild[1], &byte, 1), 1);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  for (int fd : {toParent[0], toParent[1], toChild[0], toChild[1]}) close(fd);
}

TEST(RuntimeFolder, IsPrivateToTheUser) {
  const kernel::PrivateFolder folder = kernel::RuntimeFolder();
  ASSERT_TRUE(folder.usable()) << folder.why();
  struct stat status {};
  ASSERT_EQ(lstat(folder.path().c_str(), &status), 0);
  EXPECT_TRUE(S_ISDIR(status.st_mode));
  EXPECT_EQ(status.st_mode & 0077, 0u);
}

// Without XDG_RUNTIME_DIR (or with a relative one) the folder is a private
// one in the user's cache folder, made 0700; one that is a link or open to
// others is refused rather than used, and so is a cache folder others may
// write to.
TEST(RuntimeFolder, FallsBackToAPrivateFolderInTheUsersCache) {
  test_support::TempFolder temp{"kernel-runtime"};
  const std::filesystem::path cache = temp.path() / "cache";
  const std::filesystem::path own = cache / "quendo-runtime";
  const std::filesystem::path xdg = temp.path() / "xdg";
  std::filesystem::create_directory(xdg);
  struct Case {
    const char* variable;
    std::filesystem::path expected;
  };
  const std::string xdgText = xdg.string();
  for (const Case& c : {Case{nullptr, own}, Case{"", own}, Case{"relative/run", own},
                        Case{xdgText.c_str(), xdg / "quendo"}}) {
    EXPECT_EQ(kernel::ChooseRuntimeFolder(c.variable, CacheHome(cache)).path(), c.expected) << (c.variable ? c.variable : "(unset)");
    struct stat status {};
    ASSERT_EQ(lstat(c.expected.c_str(), &status), 0);
    EXPECT_TRUE(S_ISDIR(status.st_mode));
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    EXPECT_EQ(status.st_uid, getuid());
  }
  EXPECT_TRUE(!kernel::ChooseRuntimeFolder(nullptr, {}).usable()) << "no home: no private folder";

  std::filesystem::remove_all(own);
  std::filesystem::create_directory_symlink(xdg, own);  // planted by someone else
  EXPECT_TRUE(!kernel::ChooseRuntimeFolder(nullptr, CacheHome(cache)).usable());
  std::filesystem::remove(own);
  ASSERT_EQ(mkdir(own.c_str(), 0700), 0);
  ASSERT_EQ(chmod(own.c_str(), 0755), 0);  // readable by others
  EXPECT_TRUE(!kernel::ChooseRuntimeFolder(nullptr, CacheHome(cache)).usable());
  std::filesystem::remove(own);
  ASSERT_EQ(chmod(cache.c_str(), 0777), 0);  // anyone could make the folder first
  EXPECT_TRUE(!kernel::ChooseRuntimeFolder(nullptr, CacheHome(cache)).usable());
}

// A cache folder one level below another user's 1777 folder: that user may
// rename the folder between and put their own in its place. Refused,
// naming the variable and the folder, before anything is made there.
TEST(RuntimeFolder, ACacheFolderBelowAnotherUsersSharedFolderIsRefusedBeforeAnythingIsMade) {
  if (geteuid() != 0) GTEST_SKIP() << "only root gives a folder to another user here";
  test_support::TempFolder temp{"kernel-runtime"};
  const std::filesystem::path theirs = temp.path() / "theirs";
  ASSERT_EQ(mkdir(theirs.c_str(), 0700), 0);
  ASSERT_EQ(chown(theirs.c_str(), 46102, static_cast<gid_t>(-1)), 0);
  ASSERT_EQ(chmod(theirs.c_str(), 01777), 0);
  const std::filesystem::path cache = theirs / "victim" / "cache";
  const kernel::PrivateFolder folder = kernel::ChooseRuntimeFolder(nullptr, CacheHome(cache));
  EXPECT_FALSE(folder.usable());
  EXPECT_NE(folder.why().find("XDG_CACHE_HOME names " + cache.string()), std::string::npos) << folder.why();
  EXPECT_NE(folder.why().find("the folder " + theirs.string() + " lets others rename"), std::string::npos)
      << folder.why();
  EXPECT_FALSE(std::filesystem::exists(theirs / "victim")) << "made before the check";
}

// Another user who makes the old shared fallback (<tmp>/quendo-<uid>) first
// no longer switches this user's locks off.
TEST(RuntimeFolder, AFolderPlantedInTheSharedTemporaryFolderChangesNothing) {
  test_support::TempFolder temp{"kernel-runtime"};
  const std::filesystem::path planted = temp.path() / ("quendo-" + std::to_string(getuid()));
  ASSERT_EQ(mkdir(planted.c_str(), 0777), 0);
  ASSERT_EQ(chmod(planted.c_str(), 0777), 0);
  const kernel::PrivateFolder folder = kernel::ChooseRuntimeFolder(nullptr, CacheHome(temp.path()));
  ASSERT_TRUE(folder.usable()) << folder.why();
  EXPECT_NE(folder.path(), planted);
  CrossProcessLock lock("lpt1", folder);
  EXPECT_TRUE(lock.TryAcquire(std::chrono::milliseconds(0)));
}

// A runtime folder that is not private: no lock can be had, and the lock
// says so and why rather than passing for one another holder has.
TEST(RuntimeFolder, WithoutAPrivateFolderALockSaysLocksAreUnavailableAndWhy) {
  test_support::TempFolder temp{"kernel-runtime"};
  const std::filesystem::path open = temp.path() / "quendo";
  ASSERT_EQ(mkdir(open.c_str(), 0755), 0);
  ASSERT_EQ(chmod(open.c_str(), 0755), 0);
  const kernel::PrivateFolder choice = kernel::ChooseRuntimeFolder(temp.path().c_str(), {});
  EXPECT_FALSE(choice.usable());
  EXPECT_NE(choice.why().find(open.string() + " is not a private folder of this user"), std::string::npos)
      << choice.why();

  const RuntimeDirectory runtime(temp.path());
  CrossProcessLock lock("lpt1");
  EXPECT_FALSE(lock.TryAcquire(std::chrono::milliseconds(0)));
  EXPECT_FALSE(lock.heldElsewhere());
  EXPECT_EQ(lock.unavailable(), "cross-process locks are unavailable: " + choice.why());
}

// A runtime folder inside a folder where someone else may rename it: no
// lock is taken there, and the reason names that folder.
TEST(RuntimeFolder, InAFolderOthersMayRenameInNoLockIsTaken) {
  test_support::TempFolder temp{"kernel-runtime"};
  const std::filesystem::path parent = temp.path() / "run";
  ASSERT_EQ(mkdir(parent.c_str(), 0700), 0);
  struct Case {
    const char* what;
    mode_t mode;
    uid_t owner;  // of the parent
    bool refused;
  } cases[] = {{"the user's own, 0700", 0700, getuid(), false},
               {"open to all, sticky", 01777, getuid(), false},
               {"open to all, not sticky", 0777, getuid(), true},
               {"writable by the group", 0770, getuid(), true},
               {"another user's, sticky", 01777, 65534, true}};
  for (const Case& c : cases) {
    if (c.owner != getuid() && geteuid() != 0) continue;  // only root gives a folder away
    ASSERT_EQ(chown(parent.c_str(), c.owner, static_cast<gid_t>(-1)), 0) << c.what;
    ASSERT_EQ(chmod(parent.c_str(), c.mode), 0) << c.what;
    const RuntimeDirectory runtime(parent);
    CrossProcessLock lock("lpt1");
    EXPECT_EQ(lock.TryAcquire(std::chrono::milliseconds(0)), !c.refused) << c.what;
    if (c.refused) {
      EXPECT_NE(lock.unavailable().find("the folder " + parent.string() + " lets others rename what it holds"),
                std::string::npos)
          << c.what << ": " << lock.unavailable();
    }
  }
}

// The runtime folder swapped for a link to another folder after it was
// chosen: the locks and the network record stay in the folder chosen.
TEST(RuntimeFolder, AFolderSwappedAfterTheCheckRedirectsNothing) {
  test_support::TempFolder temp{"kernel-runtime"};
  const std::filesystem::path runtime = temp.path() / "quendo";
  const std::filesystem::path moved = temp.path() / "moved";
  const std::filesystem::path attacker = temp.path() / "attacker";
  ASSERT_EQ(mkdir(attacker.c_str(), 0700), 0);
  const RuntimeDirectory directory(temp.path());
  CrossProcessLock lock("lpt1");
  kernel::NamedMutex mutex("Zantro Vyx Mutex");
  const kernel::PrivateFolder folder = kernel::RuntimeFolder();
  ASSERT_TRUE(folder.usable()) << folder.why();
  std::filesystem::rename(runtime, moved);
  std::filesystem::create_directory_symlink(attacker, runtime);

  EXPECT_TRUE(lock.TryAcquire(std::chrono::milliseconds(0))) << lock.unavailable();
  EXPECT_TRUE(mutex.Wait(std::chrono::milliseconds(0)));
  const kernel::UserNetworkBlock network(folder, getuid());
  EXPECT_EQ(network.problem(), "");
  EXPECT_TRUE(std::filesystem::is_empty(attacker)) << "a lock or record went through the link";
  for (const char* name : {"lpt1.lock", "mutex-Zantro_Vyx_Mutex.lock", "sim-network-ports"}) {
    EXPECT_TRUE(std::filesystem::is_regular_file(moved / name)) << name;
  }
}

}  // namespace
