// Programs a test starts so that they begin together: each waits on its
// standard input until the gate opens (the test closes the pipe), and what
// it writes on its standard output comes back to the test through a pipe.
// Needs nothing but POSIX.
#pragma once

#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

extern char** environ;

namespace test_support {

class StartGate {
 public:
  StartGate() {
    if (::pipe(ends_) != 0) ends_[0] = ends_[1] = -1;
  }
  ~StartGate() { open(); }
  StartGate(const StartGate&) = delete;
  StartGate& operator=(const StartGate&) = delete;

  bool ready() const { return ends_[0] >= 0; }
  // Every program started behind the gate reads end of file and goes on.
  void open() {
    for (int& end : ends_) {
      if (end >= 0) ::close(end);
      end = -1;
    }
  }

  struct Program {
    pid_t pid = -1;
    int out = -1;  // its standard output; -1 when it did not start
  };

  // Starts argv[0] behind the gate with the environment `envp` (this
  // process's own when null).
  Program start(char* const argv[], char* const envp[] = nullptr) const {
    Program program;
    int out[2];
    if (!ready() || ::pipe(out) != 0) return program;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends_[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    for (int fd : {ends_[0], ends_[1], out[0], out[1]}) posix_spawn_file_actions_addclose(&actions, fd);
    const int spawned = ::posix_spawn(&program.pid, argv[0], &actions, nullptr, argv, envp ? envp : environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (spawned != 0) {
      ::close(out[0]);
      return Program{};
    }
    program.out = out[0];
    return program;
  }

 private:
  int ends_[2] = {-1, -1};
};

// Everything `fd` gives until its end, then closes it; `enough` may stop the
// read sooner (it is asked after each piece), leaving `fd` open.
template <class Enough>
std::string ReadUntil(int fd, Enough&& enough) {
  std::string said;
  char piece[4096];
  for (ssize_t n; !enough(said) && (n = ::read(fd, piece, sizeof piece)) > 0;)
    said.append(piece, static_cast<std::size_t>(n));
  return said;
}

inline std::string ReadToEnd(int fd) {
  std::string said = ReadUntil(fd, [](const std::string&) { return false; });
  ::close(fd);
  return said;
}

}  // namespace test_support
