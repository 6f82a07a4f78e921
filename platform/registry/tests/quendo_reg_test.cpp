// The quendo-reg program as a user runs it, on a registry of the test's own:
// what it sets reads back with the type asked for, what it shows is what is
// stored, and a refused command says why, exits non-zero and changes nothing.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "registry/reg_helpers.h"
#include "registry/win32_registry.h"
#include "temp_registry.h"
#include "testing/command_run.h"
#include "testing/gated_programs.h"

namespace {

constexpr char kServer[] = "Software\\Zantro\\Quendo\\RemoteServer";

std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Every key and value below a key, one line each, to compare whole states.
void Dump(HKEY key, const std::string& path, std::string& out) {
  ScopedKey open;
  if (RegOpenKeyExA(key, path.c_str(), 0, KEY_READ, open.out()) != ERROR_SUCCESS) return;
  char name[512];
  BYTE data[1024];
  for (DWORD i = 0;; ++i) {
    DWORD nameLength = sizeof name, type = 0, size = sizeof data;
    if (RegEnumValueA(open.get(), i, name, &nameLength, nullptr, &type, data, &size) != ERROR_SUCCESS) break;
    out += path + " [" + std::string(name, nameLength) + "] " + std::to_string(type) + ":" +
           std::string(reinterpret_cast<const char*>(data), size) + "\n";
  }
  for (DWORD i = 0;; ++i) {
    DWORD nameLength = sizeof name;
    if (RegEnumKeyExA(open.get(), i, name, &nameLength, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    const std::string sub = path.empty() ? std::string(name, nameLength) : path + "\\" + std::string(name, nameLength);
    out += sub + "\n";
    Dump(key, sub, out);
  }
}

std::string State() {
  std::string state;
  Dump(HKEY_LOCAL_MACHINE, "", state);
  state += "--\n";
  Dump(HKEY_CURRENT_USER, "", state);
  return state;
}

class QuendoReg : public TempRegistry {
 protected:
  struct Result {
    int exitCode = -1;
    std::string output;  // standard output and error together
  };

  // Runs quendo-reg with `arguments` on the test's registry, `input` on its
  // standard input.
  Result Run(const std::vector<std::string>& arguments, const std::string& input = "") const {
    return RunOn(DatabasePath(), arguments, input);
  }

  // The same on the registry `database`.
  static Result RunOn(const std::string& database, const std::vector<std::string>& arguments,
                      const std::string& input = "") {
    return RunWith("VORQ_REGISTRY=" + Quoted(database), arguments, input);
  }

  // The same with the environment changed as env(1) `changes` say.
  static Result RunWith(const std::string& changes, const std::vector<std::string>& arguments,
                        const std::string& input = "") {
    std::string command = "printf %s " + Quoted(input) + " | env " + changes + " " + Quoted(QUENDO_REG);
    for (const std::string& argument : arguments) command += " " + Quoted(argument);
    const test_support::CommandRun run = test_support::RunCommand(command + " 2>&1");
    return {WIFEXITED(run.status) ? WEXITSTATUS(run.status) : -1, run.output};
  }

  static std::string Server() { return std::string("HKLM\\") + kServer; }
};

TEST_F(QuendoReg, SetsEachTypeAndShowsWhatIsStored) {
  ASSERT_EQ(Run({"add", Server(), "/v", "Addresses", "/d", "0.0.0.0"}).exitCode, 0) << "REG_SZ is the default";
  ASSERT_EQ(Run({"add", Server(), "/v", "Port", "/t", "REG_DWORD", "/d", "47100"}).exitCode, 0);
  ASSERT_EQ(Run({"add", Server(), "/v", "IdleSeconds", "/t", "reg_dword", "/d", "0x258"}).exitCode, 0);
  ASSERT_EQ(Run({"add", Server(), "/v", "Blob", "/t", "REG_BINARY", "/d", "00ff1A"}).exitCode, 0);
  const Result list = Run({"add", "HKCU\\Software\\Lists", "/v", "Names", "/t", "REG_MULTI_SZ", "/d", "one\\0two"});
  ASSERT_EQ(list.exitCode, 0) << list.output;
  EXPECT_EQ(list.output, "The operation completed successfully.\n");

  EXPECT_EQ(registry::ReadString(HKEY_LOCAL_MACHINE, kServer, "Addresses"), "0.0.0.0");
  EXPECT_EQ(registry::ReadDword(HKEY_LOCAL_MACHINE, kServer, "Port", 0), 47100u);
  EXPECT_EQ(registry::ReadDword(HKEY_LOCAL_MACHINE, kServer, "IdleSeconds", 0), 600u);
  EXPECT_EQ(registry::ReadMultiSz(HKEY_CURRENT_USER, "Software\\Lists", "Names"),
            (std::vector<std::string>{"one", "two"}));

  const Result key = Run({"query", "hkey_local_machine\\" + std::string(kServer)});
  EXPECT_EQ(key.exitCode, 0);
  EXPECT_EQ(key.output, "HKEY_LOCAL_MACHINE\\" + std::string(kServer) +
                            "\n"
                            "    Addresses    REG_SZ    0.0.0.0\n"
                            "    Port    REG_DWORD    0xb7fc (47100)\n"
                            "    IdleSeconds    REG_DWORD    0x258 (600)\n"
                            "    Blob    REG_BINARY    00FF1A\n");
  const Result parent = Run({"query", "HKLM\\Software\\Zantro"});
  EXPECT_EQ(parent.output, "HKEY_LOCAL_MACHINE\\Software\\Zantro\n\nHKEY_LOCAL_MACHINE\\Software\\Zantro\\Quendo\n");
  const Result one = Run({"query", "HKCU\\Software\\Lists", "/v", "names"});
  EXPECT_EQ(one.output, "HKEY_CURRENT_USER\\Software\\Lists\n    names    REG_MULTI_SZ    one\\0two\n");
}

TEST_F(QuendoReg, ReplacesAndDeletesWhenToldTo) {
  ASSERT_EQ(Run({"add", Server(), "/v", "Port", "/t", "REG_DWORD", "/d", "1"}).exitCode, 0);
  // Asked on standard input without /f.
  EXPECT_EQ(Run({"add", Server(), "/v", "Port", "/t", "REG_DWORD", "/d", "2"}, "yes\n").exitCode, 0);
  EXPECT_EQ(registry::ReadDword(HKEY_LOCAL_MACHINE, kServer, "Port", 0), 2u);
  EXPECT_EQ(Run({"add", Server(), "/v", "Port", "/t", "REG_DWORD", "/d", "3", "/f"}).exitCode, 0);
  EXPECT_EQ(registry::ReadDword(HKEY_LOCAL_MACHINE, kServer, "Port", 0), 3u);
  ASSERT_EQ(Run({"add", Server() + "\\Sub", "/ve", "/d", "default"}).exitCode, 0);
  EXPECT_EQ(registry::ReadString(HKEY_LOCAL_MACHINE, std::string(kServer) + "\\Sub", ""), "default");

  EXPECT_EQ(Run({"delete", Server(), "/v", "Port"}, "y\n").exitCode, 0);
  EXPECT_EQ(registry::ReadDword(HKEY_LOCAL_MACHINE, kServer, "Port", 7), 7u);
  EXPECT_EQ(Run({"delete", "HKLM\\Software\\Zantro", "/f"}).exitCode, 0) << "the key and all below it";
  EXPECT_EQ(State(), "Software\n--\n") << "Software stays";
}

TEST_F(QuendoReg, RefusedCommandsSayWhyAndChangeNothing) {
  ASSERT_EQ(registry::WriteDword(HKEY_LOCAL_MACHINE, kServer, "Port", 47031), ERROR_SUCCESS);
  ASSERT_EQ(registry::WriteString(HKEY_LOCAL_MACHINE, kServer, "Addresses", "127.0.0.1"), ERROR_SUCCESS);
  const std::string before = State();
  const struct {
    std::vector<std::string> arguments;
    const char* input;
    const char* says;
  } cases[] = {
      {{"add", Server(), "/v", "Port", "/t", "REG_QWORD", "/d", "1", "/f"}, "", "Unsupported type 'REG_QWORD'"},
      {{"add", Server(), "/v", "Port", "/t", "REG_DWORD", "/d", "6OO", "/f"}, "", "Invalid value for REG_DWORD: '6OO'"},
      {{"add", Server(), "/v", "Port", "/t", "REG_DWORD", "/d", "-1", "/f"}, "", "Invalid value for REG_DWORD"},
      {{"add", Server(), "/v", "Port", "/t", "REG_DWORD", "/d", "4294967296", "/f"}, "", "Invalid value for REG_DWORD"},
      {{"add", Server(), "/v", "Port", "/t", "REG_DWORD", "/f"}, "", "REG_DWORD needs its number"},
      {{"add", Server(), "/v", "Blob", "/t", "REG_BINARY", "/d", "abc"}, "", "Invalid value for REG_BINARY"},
      {{"add", Server(), "/v", "Blob", "/t", "REG_BINARY", "/d", "0g"}, "", "Invalid value for REG_BINARY"},
      {{"add", Server(), "/v", "List", "/t", "REG_MULTI_SZ", "/d", "a\\0\\0b"}, "", "an empty string cannot be"},
      {{"add", "HKXX\\Software", "/v", "Port", "/d", "1"}, "", "its root must be HKLM or HKCU"},
      {{"add", Server(), "/d", "1"}, "", "/t and /d need /v NAME or /ve"},
      {{"add", Server(), "/v", "Port", "/v", "Other"}, "", "is given twice"},
      {{"add", Server(), "/v"}, "", "/v needs a value"},
      {{"add", Server(), "/v", "Port", "/d", "1"}, "no\n", "The operation was cancelled."},
      {{"add", Server() + "\\\\Doubled", "/v", "Port", "/d", "1"}, "", "Invalid key or value name"},
      {{"query", Server() + "\\Missing"}, "", "unable to find the specified registry key or value"},
      {{"query", Server(), "/v", "Missing"}, "", "unable to find the specified registry key or value"},
      {{"query", Server(), "/f"}, "", "'/f' is not an option of query"},
      {{"delete", Server(), "/v", "Missing", "/f"}, "", "unable to find the specified registry key or value"},
      {{"delete", Server() + "\\Missing", "/f"}, "", "unable to find the specified registry key or value"},
      {{"delete", "HKLM", "/f"}, "", "A root key cannot be deleted."},
      {{"delete", Server()}, "", "The operation was cancelled."},
      {{"remove", Server()}, "", "unknown operation 'remove'"},
      {{"query"}, "", "an operation and a key are needed"},
  };
  for (const auto& c : cases) {
    std::string shown;
    for (const std::string& argument : c.arguments) shown += argument + " ";
    const Result result = Run(c.arguments, c.input);
    EXPECT_EQ(result.exitCode, 1) << shown << "\n" << result.output;
    EXPECT_NE(result.output.find("ERROR: "), std::string::npos) << shown << "\n" << result.output;
    EXPECT_NE(result.output.find(c.says), std::string::npos) << shown << "\n" << result.output;
    EXPECT_EQ(State(), before) << shown;
  }
}

// A user backs up or moves the registry file alone: once a program that
// wrote it has ended, the file holds what it wrote, whether or not another
// process has the database open meanwhile.
TEST_F(QuendoReg, TheFileAloneHoldsWhatAnEndedProgramWrote) {
  const struct {
    const char* what;
    bool openHere;
  } cases[] = {{"no other process has it open", false}, {"this process has it open", true}};
  int round = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = "Value" + std::to_string(++round);
    if (c.openHere) {
      ASSERT_EQ(registry::WriteString(HKEY_LOCAL_MACHINE, kServer, "Here", "open"), ERROR_SUCCESS);
    }
    ASSERT_EQ(Run({"add", Server(), "/v", name, "/d", "kept in the file"}).exitCode, 0);
    EXPECT_EQ(std::filesystem::file_size(DatabasePath() + "-wal"), 0u) << "the log is emptied into the file";

    const std::filesystem::path copy = folder_ / ("copy" + std::to_string(round)) / "registry.db";
    std::filesystem::create_directory(copy.parent_path());
    std::filesystem::permissions(copy.parent_path(), std::filesystem::perms::owner_all);
    std::filesystem::copy_file(DatabasePath(), copy);
    const Result read = RunOn(copy.string(), {"query", Server(), "/v", name});
    EXPECT_EQ(read.exitCode, 0) << read.output;
    EXPECT_NE(read.output.find(name + "    REG_SZ    kept in the file"), std::string::npos) << read.output;
  }
}

// A program ended by a signal runs none of its exit steps (a service stopped
// with SIGTERM, a program killed or aborted), here in the middle of its
// writes: the registry it leaves is the file with its -wal, and that pair,
// copied together, holds every write the program was told succeeded.
TEST_F(QuendoReg, TheFileWithItsLogHoldsEveryWriteAKilledProgramWasToldSucceeded) {
  constexpr int kToldBeforeTheSignal = 300;
  const struct {
    const char* what;
    int signal;
  } cases[] = {{"SIGTERM", SIGTERM}, {"SIGKILL", SIGKILL}, {"SIGABRT", SIGABRT}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string database = DatabasePath(), tag = c.what;
    // Far more writes than come before the signal: it lands mid-stream.
    std::vector<char*> argv = {const_cast<char*>(REGISTRY_WRITER), const_cast<char*>(database.c_str()),
                               const_cast<char*>(tag.c_str()), const_cast<char*>("1000000"),
                               const_cast<char*>("tell"), nullptr};
    test_support::StartGate gate;
    const test_support::StartGate::Program writer = gate.start(argv.data());
    ASSERT_GE(writer.out, 0);
    gate.open();  // the writer starts
    const auto lines = [](const std::string& told) { return std::count(told.begin(), told.end(), '\n'); };
    std::string told = test_support::ReadUntil(
        writer.out, [&lines](const std::string& said) { return lines(said) >= kToldBeforeTheSignal; });
    ASSERT_GE(lines(told), kToldBeforeTheSignal);
    ASSERT_EQ(kill(writer.pid, c.signal), 0);
    int status = 0;
    ASSERT_EQ(waitpid(writer.pid, &status, 0), writer.pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << status;
    told += test_support::ReadToEnd(writer.out);  // what it said before it died waits in the pipe

    const std::filesystem::path copy = folder_ / ("killed-" + tag) / "registry.db";
    std::filesystem::create_directory(copy.parent_path());
    std::filesystem::permissions(copy.parent_path(), std::filesystem::perms::owner_all);
    std::filesystem::copy_file(DatabasePath(), copy);
    if (std::filesystem::exists(DatabasePath() + "-wal")) {
      std::filesystem::copy_file(DatabasePath() + "-wal", copy.string() + "-wal");
    }
    const Result read = RunOn(copy.string(), {"query", "HKLM\\SOFTWARE\\Vorq\\Stress"});
    ASSERT_EQ(read.exitCode, 0) << read.output.substr(0, 2000);
    std::size_t missing = 0, checked = 0;
    std::string firstMissing;
    for (std::size_t at = 0, next; (next = told.find('\n', at)) != std::string::npos; at = next + 1) {
      const std::string line = "    " + tag + "-" + told.substr(at, next - at) + "    REG_DWORD";
      ++checked;
      if (read.output.find(line) == std::string::npos && missing++ == 0) firstMissing = line;
    }
    EXPECT_EQ(missing, 0u) << "of " << checked << " writes told successful; the first: " << firstMissing;
    EXPECT_GE(checked, static_cast<std::size_t>(kToldBeforeTheSignal));
  }
}

// A registry whose folder others may write in cannot be used: reading and
// deleting say why, as a write does, and make nothing; in a private folder
// a missing database is simply not found.
// Another process reading from before the write when the writer ends: the
// writer's checkpoint cannot wait for it for ever and copies what that reader
// does not still need; it ends as usual, and the next program to end once the
// reader is done leaves the file whole.
TEST_F(QuendoReg, AProgramEndsWhileAnotherReadsAndTheNextLeavesTheFileWhole) {
  ASSERT_EQ(Run({"add", Server(), "/v", "First", "/d", "before"}).exitCode, 0);
  sqlite3* reader = nullptr;
  ASSERT_EQ(sqlite3_open_v2(DatabasePath().c_str(), &reader, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(reader, "BEGIN; SELECT count(*) FROM sqlite_master;", nullptr, nullptr, nullptr), SQLITE_OK);
  const Result written = Run({"add", Server(), "/v", "Second", "/d", "while read"});
  EXPECT_EQ(written.exitCode, 0) << written.output;
  EXPECT_EQ(sqlite3_exec(reader, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(reader);

  ASSERT_EQ(Run({"query", Server(), "/v", "First"}).exitCode, 0);
  const std::filesystem::path copy = folder_ / "copy" / "registry.db";
  std::filesystem::create_directory(copy.parent_path());
  std::filesystem::permissions(copy.parent_path(), std::filesystem::perms::owner_all);
  std::filesystem::copy_file(DatabasePath(), copy);
  const Result read = RunOn(copy.string(), {"query", Server(), "/v", "Second"});
  EXPECT_NE(read.output.find("Second    REG_SZ    while read"), std::string::npos) << read.output;
}

TEST_F(QuendoReg, ReadingAnUnusableRegistrySaysWhy) {
  const std::filesystem::path open = folder_ / "open", mine = folder_ / "mine";
  for (const auto& folder : {open, mine}) std::filesystem::create_directory(folder);
  std::filesystem::permissions(open, std::filesystem::perms::all);
  std::filesystem::permissions(mine, std::filesystem::perms::owner_all);
  const std::string refused = "VORQ_REGISTRY names " + (open / "registry.db").string() + ", and the folder " +
                              open.string() + " lets others rename what it holds";
  const struct {
    std::filesystem::path folder;
    std::vector<std::string> arguments;
    std::string says;
  } cases[] = {
      {open, {"query", Server()}, refused},
      {open, {"query", Server(), "/v", "Port"}, refused},
      {open, {"delete", Server(), "/f"}, refused},
      {open, {"add", Server(), "/v", "Port", "/d", "1"}, refused},
      {mine, {"query", Server()}, "unable to find the specified registry key or value"},
      {mine, {"delete", Server(), "/f"}, "unable to find the specified registry key or value"},
  };
  for (const auto& c : cases) {
    const Result result = RunOn((c.folder / "registry.db").string(), c.arguments);
    SCOPED_TRACE(c.arguments[0] + " in " + c.folder.filename().string() + "\n" + result.output);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.output.find(c.says), std::string::npos);
    if (c.folder == open) {
      EXPECT_NE(result.output.find("ERROR: The registry database '"), std::string::npos);
    }
    EXPECT_TRUE(std::filesystem::is_empty(c.folder)) << "made something";
  }
}

// However long a value the user gave (the registry's place, a key name, the
// data), a refusal shows it in a short line, cut with its length given.
TEST_F(QuendoReg, ARefusalShowsALongValueCut) {
  const std::string longName = (folder_ / std::string(120000, 'r')).string();
  const std::string longData(120000, '9');
  const struct {
    std::string changes;
    std::vector<std::string> arguments;
    std::size_t length;  // of the value cut
  } cases[] = {
      {"VORQ_REGISTRY=" + Quoted(longName), {"query", Server()}, longName.size()},
      {"VORQ_REGISTRY=" + Quoted(longName), {"add", Server(), "/v", "Port", "/d", "1"}, longName.size()},
      {"-u VORQ_REGISTRY XDG_DATA_HOME=" + Quoted(longName), {"query", Server()},
       longName.size() + std::string("/quendo/registry.db").size()},
      {"-u VORQ_REGISTRY XDG_DATA_HOME=" + Quoted(longName), {"add", Server()},
       longName.size() + std::string("/quendo/registry.db").size()},
      {"VORQ_REGISTRY=" + Quoted(DatabasePath()), {"add", "HKXX\\" + longData}, longData.size() + 5},
      {"VORQ_REGISTRY=" + Quoted(DatabasePath()), {"add", Server(), "/v", "Port", "/t", "REG_DWORD", "/d", longData},
       longData.size()},
  };
  for (const auto& c : cases) {
    const Result result = RunWith(c.changes, c.arguments);
    SCOPED_TRACE(c.changes.substr(0, 40) + " " + c.arguments[0] + "\n" + result.output.substr(0, 2000));
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_LT(result.output.size(), 2000u);
    EXPECT_NE(result.output.find("... (" + std::to_string(c.length) + " bytes in all)"), std::string::npos);
  }
}

TEST_F(QuendoReg, ReadingMakesNoDatabase) {
  const std::filesystem::path missing = folder_ / "none" / "registry.db";
  const std::string command = "VORQ_REGISTRY=" + Quoted(missing.string()) + " " + Quoted(QUENDO_REG) +
                              " query 'HKLM\\Software' 2>&1";
  const test_support::CommandRun run = test_support::RunCommand(command);
  EXPECT_EQ(WEXITSTATUS(run.status), 1) << run.output;
  EXPECT_NE(run.output.find("unable to find"), std::string::npos) << run.output;
  EXPECT_FALSE(std::filesystem::exists(missing.parent_path()));
}

TEST_F(QuendoReg, SaysHowItIsUsed) {
  const Result help = Run({"/?"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.output.find("quendo-reg add    KEY [/v NAME | /ve] [/t TYPE] [/d DATA] [/f]"), std::string::npos);
  const Result nothing = Run({});
  EXPECT_EQ(nothing.exitCode, 1);
  EXPECT_NE(nothing.output.find("Type \"quendo-reg /?\" for usage."), std::string::npos);
}

}  // namespace
