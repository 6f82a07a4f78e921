// The secret's file and its folder: the folder is held to the file's rules
// (the user's own, written by nobody else, not a link), and making it
// private never follows a link to some other folder.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include <filesystem>

#include "remote/secret.h"
#include "testing/temp_folder.h"

namespace {

// stat follows links, so for a link this is the mode of its target. The mask drops the file type
// and keeps the permission bits with setuid, setgid and sticky: a folder's 040700 becomes 0700. A
// failed stat is reported and gives 0.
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
  // The link leads to the folder that passes, and "shared" gets a copy of the same key, so a
  // refusal has to come from the folder and not from the key's content.
  std::filesystem::create_directory_symlink(good, temp.path() / "link");
  std::filesystem::create_directory(temp.path() / "shared");
  std::filesystem::copy_file(good / "remote-server.key", temp.path() / "shared" / "remote-server.key");
  // chmod sets the mode exactly, where a mode given at creation would be cut by the umask; 0775
  // lets the group write.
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
  // Differs from the 0700 a folder made private gets, so a change made through the link would show
  // in the mode checked below.
  ASSERT_EQ(::chmod(elsewhere.c_str(), 0755), 0);
  std::filesystem::create_directory_symlink(elsewhere, temp.path() / "planted");
  const remote::SecretResult made = remote::ReadOrCreateSecret(temp.path() / "planted" / "remote-server.key");
  EXPECT_FALSE(made.secret);
  EXPECT_EQ(ModeOf(elsewhere), 0755u) << "the link was followed";
  EXPECT_FALSE(std::filesystem::exists(elsewhere / "remote-server.key"));
}

// Sets an environment variable (null: unsets it) for the scope.
class EnvironmentValue {
 public:
  // Copies the old value, as setenv may invalidate what getenv returned. The name is kept as a
  // bare pointer and has to outlive the object, as the string literals used here do.
  EnvironmentValue(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    value ? ::setenv(name, value, 1) : ::unsetenv(name);
  }
  ~EnvironmentValue() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }

 private:
  const char* name_;
  // Empty when the variable was not set, which the destructor restores by unsetting it; a variable
  // set to an empty text is kept apart from that.
  std::optional<std::string> old_;
};

TEST(SecretFile, ARelativePathIsRefusedAndNothingIsMadeInTheWorkingFolder) {
  test_support::TempFolder temp{"secret-relative"};
  const std::filesystem::path before = std::filesystem::current_path();
  // The working folder belongs to the whole process, so it is changed back before the temporary
  // folder goes. The checks in between are EXPECTs, which go on after a failure and so reach that
  // step.
  std::filesystem::current_path(temp.path());
  std::filesystem::path defaultWithoutHome;
  {
    // Unset just while the default is worked out; both variables are back before the files are
    // read.
    const EnvironmentValue home("HOME", nullptr), config("XDG_CONFIG_HOME", nullptr);
    defaultWithoutHome = remote::DefaultSecretFile();
  }
  struct Case {
    const char* what;
    std::filesystem::path file;
  } cases[] = {{"a relative SecretFile", "server.key"},
               {"a relative SecretFile in a folder", "keys/server.key"},
               {"the default without HOME", defaultWithoutHome}};
  for (const Case& c : cases) {
    for (const auto& read : {remote::ReadOrCreateSecret(c.file), remote::ReadSecret(c.file)}) {
      EXPECT_FALSE(read.secret) << c.what;
      EXPECT_NE(read.error.find("is not an absolute path"), std::string::npos) << c.what << ": " << read.error;
      EXPECT_NE(read.error.find("HOME"), std::string::npos) << c.what << ": " << read.error;
    }
  }
  const bool empty = std::filesystem::is_empty(temp.path());
  std::filesystem::current_path(before);
  EXPECT_TRUE(empty) << "the secret or its folder was made in the working folder";
}

TEST(SecretFile, ASecretPlainlyNotRandomIsRefused) {
  test_support::TempFolder temp{"secret-plain"};
  std::string counting, pattern;  // 00 01 02 ... 1f: 32 different byte values; deadbeef 8 times
  // Two hex digits for each byte: 26 gives 26 >> 4 = 1 and 26 & 15 = 10, so "1a".
  for (int i = 0; i < 32; ++i) counting += {"0123456789abcdef"[i >> 4], "0123456789abcdef"[i & 15]};
  for (int i = 0; i < 8; ++i) pattern += "deadbeef";
  // The cases tell two rules apart: the 4 values of deadbeef are too few, whereas the first 32
  // digits of `counting` written twice have 16 different values and are refused for the
  // repetition.
  const struct {
    const char* what;
    std::string digits;
    const char* refusal;  // null: read
  } cases[] = {
      {"all zeros", std::string(64, '0'), "plainly not random (1 different byte values in 32 bytes)"},
      {"one byte repeated", std::string(64, 'a'), "plainly not random (1 "},
      {"a short pattern", pattern, "plainly not random (4 "},
      {"16 different bytes twice", counting.substr(0, 32) + counting.substr(0, 32),
       "plainly not random (a pattern of 16 bytes repeated)"},
      {"32 different bytes", counting, nullptr},
  };
  for (const auto& c : cases) {
    const std::filesystem::path file = temp.path() / "remote-server.key";
    std::filesystem::remove(file);
    {
      std::ofstream out(file);
      out << c.digits << "\n";
    }
    ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
    // ReadOrCreateSecret has to refuse too: a file that exists but is bad must not be replaced by
    // a new secret.
    for (const auto& read : {remote::ReadSecret(file), remote::ReadOrCreateSecret(file)}) {
      if (!c.refusal) {
        EXPECT_TRUE(read.secret) << c.what << ": " << read.error;
      } else {
        EXPECT_FALSE(read.secret) << c.what;
        EXPECT_NE(read.error.find(c.refusal), std::string::npos) << c.what << ": " << read.error;
      }
    }
  }
}

// A configuration folder (XDG_CONFIG_HOME, or HOME's) in, or linked to,
// another user's 1777 folder: that user could read or swap the secret.
// Refused naming the variable and the folder, and nothing is made there.
TEST(SecretFile, AConfigFolderInAnotherUsersFolderIsRefusedAndNothingIsMadeThere) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root gives a folder to another user here";
  test_support::TempFolder temp{"secret-theirs"};
  const std::filesystem::path theirs = temp.path() / "theirs";
  ASSERT_EQ(::mkdir(theirs.c_str(), 0700), 0);
  ASSERT_EQ(::chown(theirs.c_str(), 46102, static_cast<gid_t>(-1)), 0);
  ASSERT_EQ(::chmod(theirs.c_str(), 01777), 0);
  std::filesystem::create_directory_symlink(theirs, temp.path() / "link");
  // These strings own the text that the cases point to through c_str(), so they have to outlive
  // the table.
  const std::string inTheirs = (theirs / "config").string(), home = (theirs / "home").string(),
                    linked = (temp.path() / "link" / "config").string();
  const struct {
    const char* variable;
    const char* config;  // null: unset
    const char* home;
    std::string named;
  } cases[] = {{"XDG_CONFIG_HOME", inTheirs.c_str(), "/nonexistent", inTheirs},
               {"HOME", nullptr, home.c_str(), home},
               {"XDG_CONFIG_HOME", linked.c_str(), "/nonexistent", linked}};
  for (const auto& c : cases) {
    // In the XDG cases HOME names a folder that does not exist, so falling back to it would not go
    // unnoticed: the refusal has to name the variable in use.
    const EnvironmentValue config("XDG_CONFIG_HOME", c.config), homeValue("HOME", c.home);
    const remote::SecretResult made = remote::ReadOrCreateSecret(remote::DefaultSecretFile());
    EXPECT_FALSE(made.secret) << c.variable;
    EXPECT_NE(made.error.find(std::string(c.variable) + " names " + c.named), std::string::npos) << made.error;
    // The linked case expects the real folder here too, so the check has to look at where the link
    // leads.
    EXPECT_NE(made.error.find("the folder " + theirs.string() + " lets others rename"), std::string::npos)
        << made.error;
    EXPECT_TRUE(std::filesystem::is_empty(theirs)) << c.variable << ": something was made there";
  }
}

TEST(SecretFile, ARelativeConfigFolderIsIgnoredForTheHomes) {
  test_support::TempFolder temp{"secret-xdg"};
  const EnvironmentValue home("HOME", temp.path().c_str()), config("XDG_CONFIG_HOME", "relative/config");
  // The relative folder must not be joined to the working folder; .config under HOME takes its
  // place and is made along with the key.
  EXPECT_EQ(remote::DefaultSecretFile(), temp.path() / ".config" / "quendo" / "remote-server.key");
  const remote::SecretResult made = remote::ReadOrCreateSecret(remote::DefaultSecretFile());
  EXPECT_TRUE(made.secret) << made.error;
}

}  // namespace
