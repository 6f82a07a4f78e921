// Runs a program on an X display of its own (with_xvfb.sh) through
// run_under_xvfb.sh: the window comes up, the program takes no input and
// SIGTERM ends it. The result holds the script's "key: value" lines
// ("window", "Width", "Height", "Map State", "picture", "exit") and, for
// failure messages, its output followed by the program's own.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "testing/command_run.h"

namespace test_support {

inline bool XvfbAvailable() { return std::system("command -v Xvfb >/dev/null 2>&1") == 0; }

struct XvfbProgram {
  std::string program;
  std::filesystem::path folder;  // the program's working folder
  std::string title;             // of the window waited for
  int waitSeconds = 20;          // for the window
  int graceSeconds = 20;         // from SIGTERM to the end
  std::string screen = "1280x1024x24";
  std::string awaitFile;  // in the folder, waited for with the window; empty: none
  std::string picture;    // an xwd picture of the window (where xwd is installed); empty: none
};

struct XvfbRun : CommandRun {
  std::string log;  // the script's output and the program's
};

inline std::string ShellQuoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// The X server is the harness's, not the program's: a run whose program could
// not reach its display (seen once in a hundred-odd runs on a loaded host,
// with the server up a moment before) is started again on a new server, at
// most three times in all.
inline bool DisplayWasUnreachable(const std::string& programLog) {
  return programLog.find("could not connect to display") != std::string::npos;
}

inline XvfbRun RunUnderXvfbOnce(const XvfbProgram& p) {
  XvfbRun run;
  static_cast<CommandRun&>(run) = RunCommand(
      "/bin/sh " + ShellQuoted(QUENDO_WITH_XVFB) + " " + ShellQuoted(p.screen) + " /bin/sh " +
      ShellQuoted(QUENDO_RUN_UNDER_XVFB) + " " + ShellQuoted(p.program) + " " + ShellQuoted(p.folder.string()) + " " +
      ShellQuoted(p.title) + " " + std::to_string(p.waitSeconds) + " " + std::to_string(p.graceSeconds) + " " +
      ShellQuoted(p.awaitFile) + " " + ShellQuoted(p.picture) + " 2>&1");
  std::ostringstream programLog;
  programLog << std::ifstream(p.folder / "program.log").rdbuf();
  run.log = run.output + "\n--- program.log ---\n" + programLog.str();
  return run;
}

inline XvfbRun RunUnderXvfb(const XvfbProgram& p) {
  XvfbRun run = RunUnderXvfbOnce(p);
  for (int attempt = 1; attempt < 3 && DisplayWasUnreachable(run.log); ++attempt) run = RunUnderXvfbOnce(p);
  return run;
}

}  // namespace test_support
