// Several writers at once, in other processes and in threads of this one:
// every write must be there afterwards.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "registry/database.h"
#include "temp_registry.h"

extern char** environ;

namespace {

constexpr const char* kStressKey = "SOFTWARE\\Vorq\\Stress";

// Starts the writer helper with its standard input on `gate`.
pid_t StartWriter(const std::string& database, const std::string& tag, int count, int gate) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, gate, STDIN_FILENO);
  const std::string countText = std::to_string(count);
  std::vector<char*> argv = {const_cast<char*>(REGISTRY_WRITER), const_cast<char*>(database.c_str()),
                             const_cast<char*>(tag.c_str()), const_cast<char*>(countText.c_str()),
                             nullptr};
  pid_t pid = -1;
  if (posix_spawn(&pid, REGISTRY_WRITER, &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// Every value <tag>-<i> = i for i below count, and nothing else.
void ExpectAllWrites(const std::vector<std::string>& tags, DWORD count) {
  ScopedKey key;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kStressKey, 0, KEY_READ, key.out()), ERROR_SUCCESS);
  DWORD values = 0;
  ASSERT_EQ(RegQueryInfoKeyA(key.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                             &values, nullptr, nullptr, nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(values, tags.size() * count);
  int wrong = 0;
  for (const std::string& tag : tags) {
    for (DWORD i = 0; i < count; ++i) {
      DWORD data = 0, size = sizeof data;
      const std::string name = tag + "-" + std::to_string(i);
      const LONG rc = RegQueryValueExA(key.get(), name.c_str(), nullptr, nullptr,
                                       reinterpret_cast<BYTE*>(&data), &size);
      if (rc != ERROR_SUCCESS || data != i) ++wrong;
    }
  }
  EXPECT_EQ(wrong, 0);
}

class RegistryConcurrency : public TempRegistry {};

TEST_F(RegistryConcurrency, TwoProcessesWritingTogetherLoseNothing) {
  constexpr int kWrites = 1000;
  int gate[2];
  ASSERT_EQ(pipe2(gate, O_CLOEXEC), 0);
  const pid_t first = StartWriter(DatabasePath(), "first", kWrites, gate[0]);
  const pid_t second = StartWriter(DatabasePath(), "second", kWrites, gate[0]);
  // Closing the write end lets both writers go at once.
  close(gate[0]);
  close(gate[1]);
  ASSERT_GT(first, 0);
  ASSERT_GT(second, 0);
  for (pid_t pid : {first, second}) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "writer status " << status;
  }
  ExpectAllWrites({"first", "second"}, kWrites);
}

TEST_F(RegistryConcurrency, ThreadsWritingTogetherLoseNothing) {
  constexpr DWORD kWrites = 250;
  const std::vector<std::string> tags = {"t0", "t1", "t2", "t3"};
  std::vector<int> failures(tags.size());
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < tags.size(); ++t) {
    threads.emplace_back([&, t] {
      for (DWORD i = 0; i < kWrites; ++i) {
        ScopedKey key;
        const std::string name = tags[t] + "-" + std::to_string(i);
        if (CreateKey(HKEY_LOCAL_MACHINE, kStressKey, key) != ERROR_SUCCESS ||
            SetDword(key.get(), name.c_str(), i) != ERROR_SUCCESS) {
          ++failures[t];
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures, std::vector<int>(tags.size(), 0));
  ExpectAllWrites(tags, kWrites);
}

// A transaction's writes are seen by another reader all at once when it
// commits, and never when it is refused; the writer's own reads inside it
// see them at once.
TEST_F(RegistryConcurrency, ATransactionIsSeenWholeOrNotAtAll) {
  constexpr DWORD kWrites = 50;
  const auto valuesSeenByAnotherThread = [] {
    DWORD values = 0;
    std::thread reader([&] {
      ScopedKey key;
      if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kStressKey, 0, KEY_READ, key.out()) != ERROR_SUCCESS) return;
      RegQueryInfoKeyA(key.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr,
                       nullptr, nullptr);
    });
    reader.join();
    return values;
  };
  const struct {
    const char* what;
    registry::Status ends;
    DWORD seenAfter;
  } cases[] = {{"refused", registry::Status::CantWrite, 0}, {"committed", registry::Status::Ok, kWrites}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DWORD seenInside = 99, ownInside = 0;
    const registry::Status status = registry::CurrentStore()->Transact([&] {
      for (DWORD i = 0; i < kWrites; ++i) {
        ScopedKey key;
        if (CreateKey(HKEY_LOCAL_MACHINE, kStressKey, key) != ERROR_SUCCESS ||
            SetDword(key.get(), ("t-" + std::to_string(i)).c_str(), i) != ERROR_SUCCESS) {
          return registry::Status::CantWrite;
        }
      }
      ScopedKey key;
      if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kStressKey, 0, KEY_READ, key.out()) == ERROR_SUCCESS) {
        RegQueryInfoKeyA(key.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &ownInside, nullptr,
                         nullptr, nullptr, nullptr);
      }
      seenInside = valuesSeenByAnotherThread();
      return c.ends;
    });
    EXPECT_EQ(status, c.ends);
    EXPECT_EQ(ownInside, kWrites);
    EXPECT_EQ(seenInside, 0u) << "another reader saw a part of an open transaction";
    EXPECT_EQ(valuesSeenByAnotherThread(), c.seenAfter);
  }
  ExpectAllWrites({"t"}, kWrites);
}

TEST_F(RegistryConcurrency, ForkedChildUsesItsOwnConnection) {
  ScopedKey key;
  ASSERT_EQ(CreateKey(HKEY_LOCAL_MACHINE, kStressKey, key), ERROR_SUCCESS);
  ASSERT_EQ(SetDword(key.get(), "parent", 1), ERROR_SUCCESS);  // the pool now holds a connection
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) _exit(SetDword(key.get(), "child", 2) == ERROR_SUCCESS ? 0 : 1);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  DWORD value = 0, size = sizeof value;
  EXPECT_EQ(RegQueryValueExA(key.get(), "child", nullptr, nullptr,
                             reinterpret_cast<BYTE*>(&value), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(value, 2u);
}

}  // namespace
