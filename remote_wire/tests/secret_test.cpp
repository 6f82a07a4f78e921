// The secret's file and its folder: the folder is held to the file's rules
// (the user's own, written by nobody else, not a link), and making it
// private never follows a link to some other folder.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "remote/secret.h"
#include "testing/temp_folder.h"

namespace {

mode_t ModeOf(const std::filesystem::path& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

TEST(SecretFolder, IsHeldToTheFilesRules) {
  test_support::TempFolder temp{"secret-folder"};
  const std::filesystem::path good = temp.path() / "good";
  ASSERT_TRUE(remote::ReadOrCreateSecret(good / "remote-server.key").secret);
  EXPECT_EQ(ModeOf(good), 0700u);
  std::filesystem::create_directory_symlink(good, temp.path() / "link");
  std::filesystem::create_directory(temp.path() / "shared");
  std::filesystem::copy_file(good / "remote-server.key", temp.path() / "shared" / "remote-server.key");
  ASSERT_EQ(::chmod((temp.path() / "shared").c_str(), 0775), 0);
  struct Case {
    const char* folder;
    const char* refusal;  // null: read
  } cases[] = {{"good", nullptr}, {"link", "is not a folder"}, {"shared", "may be written by others"}};
  for (const Case& c : cases) {
    const remote::SecretResult read = remote::ReadSecret(temp.path() / c.folder / "remote-server.key");
    if (!c.refusal) {
      EXPECT_TRUE(read.secret) << c.folder << ": " << read.error;
    } else {
      EXPECT_FALSE(read.secret) << c.folder;
      EXPECT_NE(read.error.find(c.refusal), std::string::npos) << c.folder << ": " << read.error;
    }
  }
}

TEST(SecretFolder, MakingItPrivateDoesNotFollowALink) {
  test_support::TempFolder temp{"secret-folder"};
  const std::filesystem::path elsewhere = temp.path() / "elsewhere";
  std::filesystem::create_directory(elsewhere);
  ASSERT_EQ(::chmod(elsewhere.c_str(), 0755), 0);
  std::filesystem::create_directory_symlink(elsewhere, temp.path() / "planted");
  const remote::SecretResult made = remote::ReadOrCreateSecret(temp.path() / "planted" / "remote-server.key");
  EXPECT_FALSE(made.secret);
  EXPECT_EQ(ModeOf(elsewhere), 0755u) << "the link was followed";
  EXPECT_FALSE(std::filesystem::exists(elsewhere / "remote-server.key"));
}

}  // namespace
