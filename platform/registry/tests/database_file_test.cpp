// The database file: where it is by default, the modes it is created with,
// and a clear error for anything at its path that is not a registry.
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <optional>

#include "temp_registry.h"
#include "testing/scoped_environment.h"

namespace {

class RegistryDatabaseFile : public TempRegistry {};

mode_t ModeOf(const std::filesystem::path& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

TEST_F(RegistryDatabaseFile, IsCreatedPrivateWithItsFolders) {
  const std::filesystem::path path = folder_ / "made" / "for" / "it" / "registry.db";
  registry::UseDatabase(path.string());
  ScopedKey key;
  ASSERT_EQ(CreateKey(HKEY_CURRENT_USER, "Software\\Vorq", key), ERROR_SUCCESS);
  EXPECT_EQ(ModeOf(path), 0600u);
  EXPECT_EQ(ModeOf(folder_ / "made"), 0700u);
  EXPECT_EQ(ModeOf(folder_ / "made" / "for" / "it"), 0700u);
  EXPECT_EQ(ModeOf(path.string() + "-wal"), 0600u);
}

TEST_F(RegistryDatabaseFile, KeepsWhatWasWrittenAcrossReopening) {
  {
    ScopedKey key;
    ASSERT_EQ(CreateKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\Kept", key), ERROR_SUCCESS);
    ASSERT_EQ(SetDword(key.get(), "Answer", 42), ERROR_SUCCESS);
  }
  registry::UseDatabase((folder_ / "other.db").string());
  ScopedKey missing;
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Kept", 0, KEY_READ, missing.out()),
            ERROR_FILE_NOT_FOUND);
  registry::UseDatabase(DatabasePath());
  ScopedKey key;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Kept", 0, KEY_READ, key.out()),
            ERROR_SUCCESS);
  DWORD answer = 0, size = sizeof answer;
  EXPECT_EQ(RegQueryValueExA(key.get(), "Answer", nullptr, nullptr,
                             reinterpret_cast<BYTE*>(&answer), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(answer, 42u);
}

TEST_F(RegistryDatabaseFile, WhatIsNotARegistryGivesAClearError) {
  const std::filesystem::path garbage = folder_ / "garbage.db";
  std::ofstream(garbage) << "this is not a database, just some text that is long enough "
                            "to fill SQLite's header and then some more text after it.";
  const std::filesystem::path folder = folder_ / "a-folder";
  std::filesystem::create_directory(folder);
  const std::filesystem::path fifo = folder_ / "a-fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

  const struct {
    std::filesystem::path path;
    LONG expected;
  } cases[] = {
      {garbage, ERROR_BADDB},
      {folder, ERROR_CANTOPEN},
      {fifo, ERROR_CANTOPEN},
      {folder_ / "garbage.db" / "below-a-file.db", ERROR_CANTOPEN},
      {"", ERROR_CANTOPEN},
  };
  for (const auto& c : cases) {
    // An empty path would mean the default one, so hand the store it directly.
    auto store = std::make_shared<registry::Store>(c.path.string());
    registry::KeyId key = 0;
    bool created = false;
    EXPECT_NE(store->CreateKey(registry::Store::RootKey(registry::Root::LocalMachine), "X", &key,
                               &created),
              registry::Status::Ok)
        << c.path;
    if (!c.path.empty()) {
      registry::UseDatabase(c.path.string());
      ScopedKey opened;
      EXPECT_EQ(CreateKey(HKEY_LOCAL_MACHINE, "SOFTWARE", opened), c.expected) << c.path;
    }
  }
}

// A program whose registry cannot be used says which file it is and why, so
// that the user need not guess from the callers' own failures.
TEST_F(RegistryDatabaseFile, AnUnusableDatabaseIsNamedWithItsReason) {
  const std::filesystem::path garbage = folder_ / "named.db";
  std::ofstream(garbage) << "this is not a database, just some text that is long enough "
                            "to fill SQLite's header and then some more text after it.";
  registry::UseDatabase(garbage.string());
  testing::internal::CaptureStderr();
  ScopedKey opened;
  EXPECT_EQ(CreateKey(HKEY_LOCAL_MACHINE, "SOFTWARE", opened), ERROR_BADDB);
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(said, "Quendo: the registry database \"" + garbage.string() + "\" cannot be used: file is not a database.\n");
  registry::UseDatabase(DatabasePath());
}

using test_support::ScopedEnvironment;

TEST(RegistryDefaultPath, ComesFromTheEnvironment) {
  const struct {
    const char* vorq;
    const char* xdg;
    const char* home;
    std::string expected;
  } cases[] = {
      {"/srv/machine/registry.db", "/data", "/home/u", "/srv/machine/registry.db"},
      {"", "/data", "/home/u", "/data/quendo/registry.db"},
      {nullptr, "/data", "/home/u", "/data/quendo/registry.db"},
      {nullptr, "relative/data", "/home/u", "/home/u/.local/share/quendo/registry.db"},
      {nullptr, nullptr, "/home/u", "/home/u/.local/share/quendo/registry.db"},
  };
  for (const auto& c : cases) {
    ScopedEnvironment environment(
        {{"VORQ_REGISTRY", c.vorq}, {"XDG_DATA_HOME", c.xdg}, {"HOME", c.home}});
    EXPECT_EQ(registry::DefaultDatabasePath(), c.expected);
  }
}

}  // namespace

namespace {

// XDG_DATA_HOME in another user's 1777 folder: a registry planted there is
// not read, and without one none is made there for that user to swap later.
// The refusal names the variable and the folder.
TEST_F(RegistryDatabaseFile, ADataFolderInAnotherUsersFolderIsNotUsed) {
  if (geteuid() != 0) GTEST_SKIP() << "only root gives a folder to another user here";
  const std::filesystem::path theirs = folder_ / "theirs";
  ASSERT_EQ(mkdir(theirs.c_str(), 0700), 0);
  ASSERT_EQ(chown(theirs.c_str(), 46102, static_cast<gid_t>(-1)), 0);
  ASSERT_EQ(chmod(theirs.c_str(), 01777), 0);
  const std::filesystem::path data = theirs / "data";
  for (const bool planted : {true, false}) {
    std::filesystem::remove_all(data);
    if (planted) {
      std::filesystem::create_directories(data / "quendo");
      std::ofstream(data / "quendo" / "registry.db") << "";
      for (const auto& made : {data, data / "quendo", data / "quendo" / "registry.db"}) {
        ASSERT_EQ(chown(made.c_str(), 46102, static_cast<gid_t>(-1)), 0);
      }
      ASSERT_EQ(chmod((data / "quendo" / "registry.db").c_str(), 0666), 0);
    }
    ScopedEnvironment environment({{"VORQ_REGISTRY", nullptr}, {"XDG_DATA_HOME", data.c_str()}});
    registry::UseDatabase("");
    testing::internal::CaptureStderr();
    ScopedKey opened;
    EXPECT_NE(CreateKey(HKEY_LOCAL_MACHINE, "SOFTWARE", opened), ERROR_SUCCESS) << planted;
    const std::string said = testing::internal::GetCapturedStderr();
    const std::string reason = registry::UnusableDatabaseReason();
    EXPECT_NE(reason.find("XDG_DATA_HOME names " + data.string()), std::string::npos) << reason;
    EXPECT_NE(reason.find("the folder " + theirs.string() + " lets others rename"), std::string::npos) << reason;
    if (planted) {
      EXPECT_EQ(std::filesystem::file_size(data / "quendo" / "registry.db"), 0u) << "the planted file was written";
    } else {
      EXPECT_FALSE(std::filesystem::exists(data)) << "a registry was made in the other user's folder";
    }
  }
  registry::UseDatabase(DatabasePath());
}

}  // namespace

namespace {

// VORQ_REGISTRY holding a control character, or not an absolute path, is
// refused showing the value as set (the newline as \x0a), and no file is
// made; a name just like it without the newline is taken.
TEST_F(RegistryDatabaseFile, AVorqRegistryWithAControlCharacterOrARelativeNameIsRefusedShowingIt) {
  const std::filesystem::path broken = folder_ / "new\nline.db";
  const std::string shown = (folder_ / "new\\x0aline.db").string();
  const struct {
    std::string value;
    std::string refusal;  // empty: taken
  } cases[] = {
      {broken.string(), "VORQ_REGISTRY names " + shown + ", which holds a control character (0x0a)"},
      {"registry.db", "VORQ_REGISTRY names registry.db, which is not an absolute path"},
      {"keys/registry.db", "VORQ_REGISTRY names keys/registry.db, which is not an absolute path"},
      {(folder_ / "newline.db").string(), ""},
  };
  for (const auto& c : cases) {
    ScopedEnvironment environment({{"VORQ_REGISTRY", c.value.c_str()}});
    registry::UseDatabase("");
    testing::internal::CaptureStderr();
    ScopedKey opened;
    const LONG created = CreateKey(HKEY_LOCAL_MACHINE, "SOFTWARE", opened);
    testing::internal::GetCapturedStderr();
    if (c.refusal.empty()) {
      EXPECT_EQ(created, ERROR_SUCCESS) << c.value << ": " << registry::UnusableDatabaseReason();
      continue;
    }
    EXPECT_NE(created, ERROR_SUCCESS) << c.value;
    const std::string reason = registry::UnusableDatabaseReason();
    EXPECT_NE(reason.find(c.refusal), std::string::npos) << reason;
  }
  registry::UseDatabase(DatabasePath());
  EXPECT_FALSE(std::filesystem::exists(broken)) << "a registry with a newline in its name was made";
}

}  // namespace
