// Exclusive resources across processes.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "kernel/file_lock.h"
#include "testing/temp_folder.h"

namespace {

using kernel::CrossProcessLock;

class FileLocks : public ::testing::Test {
 protected:
  test_support::TempFolder temp_{"kernel-locks"};
  std::filesystem::path folder_ = temp_.path();
};

TEST_F(FileLocks, HoldersExcludeEachOtherAndFilesArePrivate) {
  CrossProcessLock first("Ostrne2K0/../x", folder_);
  CrossProcessLock second("Ostrne2K0/../x", folder_);
  EXPECT_EQ(first.path().parent_path(), folder_) << "the name cannot leave the folder";
  ASSERT_TRUE(first.TryAcquire(std::chrono::milliseconds(0)));
  EXPECT_FALSE(second.TryAcquire(std::chrono::milliseconds(20)));
  EXPECT_TRUE(second.heldElsewhere());
  struct stat status {};
  ASSERT_EQ(stat(first.path().c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);
  first.Release();
  EXPECT_TRUE(second.TryAcquire(std::chrono::milliseconds(0)));

  // A lock file that cannot be used is nobody's lock.
  std::filesystem::create_directory(folder_ / "taken.lock");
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
  const std::filesystem::path folder = kernel::RuntimeFolder();
  ASSERT_FALSE(folder.empty());
  struct stat status {};
  ASSERT_EQ(lstat(folder.c_str(), &status), 0);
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
    EXPECT_EQ(kernel::RuntimeFolderFrom(c.variable, cache), c.expected) << (c.variable ? c.variable : "(unset)");
    struct stat status {};
    ASSERT_EQ(lstat(c.expected.c_str(), &status), 0);
    EXPECT_TRUE(S_ISDIR(status.st_mode));
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    EXPECT_EQ(status.st_uid, getuid());
  }
  EXPECT_TRUE(kernel::RuntimeFolderFrom(nullptr, {}).empty()) << "no home: no private folder";

  std::filesystem::remove_all(own);
  std::filesystem::create_directory_symlink(xdg, own);  // planted by someone else
  EXPECT_TRUE(kernel::RuntimeFolderFrom(nullptr, cache).empty());
  std::filesystem::remove(own);
  ASSERT_EQ(mkdir(own.c_str(), 0700), 0);
  ASSERT_EQ(chmod(own.c_str(), 0755), 0);  // readable by others
  EXPECT_TRUE(kernel::RuntimeFolderFrom(nullptr, cache).empty());
  std::filesystem::remove(own);
  ASSERT_EQ(chmod(cache.c_str(), 0777), 0);  // anyone could make the folder first
  EXPECT_TRUE(kernel::RuntimeFolderFrom(nullptr, cache).empty());
}

// Another user who makes the old shared fallback (<tmp>/quendo-<uid>) first
// no longer switches this user's locks off.
TEST(RuntimeFolder, AFolderPlantedInTheSharedTemporaryFolderChangesNothing) {
  test_support::TempFolder temp{"kernel-runtime"};
  const std::filesystem::path planted = temp.path() / ("quendo-" + std::to_string(getuid()));
  ASSERT_EQ(mkdir(planted.c_str(), 0777), 0);
  ASSERT_EQ(chmod(planted.c_str(), 0777), 0);
  const std::filesystem::path folder = kernel::RuntimeFolderFrom(nullptr, temp.path());
  ASSERT_FALSE(folder.empty());
  EXPECT_NE(folder, planted);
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
  const kernel::RuntimeFolderChoice choice = kernel::ChooseRuntimeFolder(temp.path().c_str(), {});
  EXPECT_TRUE(choice.folder.empty());
  EXPECT_NE(choice.why.find(open.string() + " is not a private folder of this user"), std::string::npos)
      << choice.why;

  const char* old = std::getenv("XDG_RUNTIME_DIR");
  const std::string saved = old ? old : "";
  setenv("XDG_RUNTIME_DIR", temp.path().c_str(), 1);
  CrossProcessLock lock("lpt1");
  const bool acquired = lock.TryAcquire(std::chrono::milliseconds(0));
  old ? setenv("XDG_RUNTIME_DIR", saved.c_str(), 1) : unsetenv("XDG_RUNTIME_DIR");
  EXPECT_FALSE(acquired);
  EXPECT_FALSE(lock.heldElsewhere());
  EXPECT_EQ(lock.unavailable(), "cross-process locks are unavailable: " + choice.why);
}

}  // namespace
