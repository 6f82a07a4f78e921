// The autostart entry's Exec line as a desktop starts it: GLib's launcher
// (gio launch) reads the entry and runs a program whose path holds the
// characters the desktop entry rules quote. Skipped without gio.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>

#include "autostart_entry.h"
#include "testing/command_run.h"
#include "testing/temp_folder.h"
#include "testing/wait_until.h"

namespace {

bool HaveGio() { return test_support::RunCommand("command -v gio >/dev/null 2>&1").status == 0; }

std::string ShellQuoted(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

TEST(AutostartExecTest, AProgramPathHoldingQuotedCharactersStartsFromTheEntry) {
  if (!HaveGio()) GTEST_SKIP() << "gio (libglib2.0-bin) is not installed: the entry was not started";
  // Each folder name holds what the rules quote; the last has all at once.
  const char* const kFolders[] = {
      "plain",
      "with space",
      "dollar $HOME",
      "back`quote`",
      "back\\slash",
      "double \"quote\"",
      "escaped \\\"quote\\\"",  // a backslash before each quote
      "two \\\\ backslashes",
      "all $x `y` \\z \"w\" 'v'",
  };
  for (const char* folder : kFolders) {
    SCOPED_TRACE(folder);
    const test_support::TempFolder temp("quendo-autostart");
    const std::filesystem::path marker = temp / "started";
    const std::filesystem::path program = temp.path() / folder / "tivorne";
    std::filesystem::create_directories(program.parent_path());
    {
      std::ofstream script(program);
      script << "#!/bin/sh\nprintf '%s\\n' \"$0\" > " << ShellQuoted(marker.string()) << "\n";
    }
    ASSERT_EQ(::chmod(program.c_str(), 0755), 0);
    const ownership::StatePath place = launcher::AutostartEntry({"XDG_CONFIG_HOME", temp.path(), {}});
    const std::filesystem::path entry = place.path();
    ASSERT_EQ(launcher::WriteAutostartEntry(place, program.string(), true), "");

    const test_support::CommandRun run = test_support::RunCommand("gio launch " + ShellQuoted(entry.string()) + " 2>&1");
    ASSERT_EQ(run.status, 0) << run.output;
    ASSERT_TRUE(test_support::WaitUntil([&] { return std::filesystem::exists(marker); }));
    std::string started;
    ASSERT_TRUE(test_support::WaitUntil([&] {
      std::ifstream in(marker);
      return static_cast<bool>(std::getline(in, started));
    }));
    EXPECT_EQ(started, program.string());
  }
}

}  // namespace
