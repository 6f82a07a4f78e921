// Runs a shell command and keeps its exit status, its whole output and the
// output's "key: value" lines (how the scripts that drive a program under
// Xvfb report what they saw).
#pragma once

#include <stdio.h>

#include <map>
#include <sstream>
#include <string>

namespace test_support {

struct CommandRun {
  int status = -1;  // as pclose gives it
  std::map<std::string, std::string> lines;
  std::string output;
};

inline CommandRun RunCommand(const std::string& command) {
  CommandRun run;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[512];
  while (fgets(buffer, sizeof buffer, pipe) != nullptr) run.output += buffer;
  run.status = ::pclose(pipe);
  std::istringstream lines(run.output);
  for (std::string line; std::getline(lines, line);) {
    const auto colon = line.find(": ");
    if (colon != std::string::npos) run.lines[line.substr(0, colon)] = line.substr(colon + 2);
  }
  return run;
}

}  // namespace test_support
