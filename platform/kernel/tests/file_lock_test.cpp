// Exclusive resources across processes.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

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
  struct stat status {};
  ASSERT_EQ(stat(first.path().c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);
  first.Release();
  EXPECT_TRUE(second.TryAcquire(std::chrono::milliseconds(0)));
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

}  // namespace
