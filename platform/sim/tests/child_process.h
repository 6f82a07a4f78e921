// A forked child for cross-process tests, talking to the parent over two
// pipes one byte at a time. Every read waits with a bound.
#pragma once

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <optional>

namespace sim::testing {

class ChildProcess {
 public:
  static constexpr std::chrono::milliseconds kBound{10000};

  // Runs body in a child; its return value is the child's exit status. The
  // child never returns into the test.
  explicit ChildProcess(const std::function<int(ChildProcess&)>& body) {
    int down[2];
    int up[2];
    if (pipe(down) != 0 || pipe(up) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(down[1]);
      close(up[0]);
      in_ = down[0];
      out_ = up[1];
      _exit(body(*this));
    }
    close(down[0]);
    close(up[1]);
    in_ = up[0];
    out_ = down[1];
  }
  ~ChildProcess() {
    close(in_);
    close(out_);
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool started() const { return pid_ > 0; }

  bool send(char byte) { return write(out_, &byte, 1) == 1; }
  // The next byte from the other side, or nullopt when none came in time.
  std::optional<char> receive(std::chrono::milliseconds bound = kBound) {
    pollfd ready{in_, POLLIN, 0};
    if (poll(&ready, 1, static_cast<int>(bound.count())) != 1) return std::nullopt;
    char byte = 0;
    if (read(in_, &byte, 1) != 1) return std::nullopt;
    return byte;
  }
  // The child's exit status, or -1 when it did not end in time.
  int wait(std::chrono::milliseconds bound = kBound) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    int status = 0;
    // The child's end closes its pipe: wait for that, then reap it.
    while (std::chrono::steady_clock::now() < deadline) {
      pollfd gone{in_, POLLIN, 0};
      poll(&gone, 1, 50);
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        reaped_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
    }
    return -1;
  }

 private:
  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  bool reaped_ = false;
};

}  // namespace sim::testing
