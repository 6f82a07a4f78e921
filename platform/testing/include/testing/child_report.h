// Runs a piece of a test in a forked child (one that must become another
// user or enter a network namespace without touching the test's own
// process) and hands back what it reported: empty when all went as it should.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace test_support {

template <class Work>
std::string ReportFromChild(Work&& work) {
  int report[2];
  if (::pipe(report) != 0) return "no pipe to the child";
  const pid_t child = ::fork();
  if (child < 0) {
    ::close(report[0]);
    ::close(report[1]);
    return "no child";
  }
  if (child == 0) {
    ::close(report[0]);
    const std::string wrong = work();
    [[maybe_unused]] const ssize_t n = ::write(report[1], wrong.data(), wrong.size());
    ::_exit(0);
  }
  ::close(report[1]);
  std::string wrong;
  char part[256];
  for (ssize_t n; (n = ::read(report[0], part, sizeof part)) > 0;) wrong.append(part, static_cast<std::size_t>(n));
  ::close(report[0]);
  ::waitpid(child, nullptr, 0);
  return wrong;
}

}  // namespace test_support
