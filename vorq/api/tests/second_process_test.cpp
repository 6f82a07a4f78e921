// Exclusion across processes: a second process (the open probe) is locked
// out while this one holds the board, and gets it once this one closes.
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "api_fixture.h"
#include "vorq/vorq.h"

namespace vorq::api::testing {
namespace {

constexpr int kReplyTimeoutMs = 30000;

// The probe with a pipe each way; every wait on it is bounded.
class Probe {
 public:
  explicit Probe(const char* alias) {
    const std::filesystem::path program =
        std::filesystem::read_symlink("/proc/self/exe").parent_path() / "vorq_open_probe";
    int toChild[2];
    int fromChild[2];
    if (pipe2(toChild, O_CLOEXEC) != 0 || pipe2(fromChild, O_CLOEXEC) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(toChild[0], STDIN_FILENO);
      dup2(fromChild[1], STDOUT_FILENO);
      execl(program.c_str(), program.c_str(), alias, static_cast<char*>(nullptr));
      _exit(127);
    }
    close(toChild[0]);
    close(fromChild[1]);
    in_ = toChild[1];
    out_ = fromChild[0];
  }

  ~Probe() {
    if (in_ >= 0) close(in_);  // end of input: the probe closes and exits
    if (pid_ > 0) {
      // Bounded: the probe's output ends when it exits.
      while (readLine()) {
      }
      if (waitpid(pid_, nullptr, WNOHANG) == 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
      }
    }
    if (out_ >= 0) close(out_);
  }

  bool started() const { return pid_ > 0; }

  // Sends a command and answers the probe's reply line, or nullopt.
  std::optional<std::string> ask(const std::string& command) {
    const std::string line = command + "\n";
    if (write(in_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return std::nullopt;
    return readLine();
  }

 private:
  std::optional<std::string> readLine() {
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kReplyTimeoutMs);
    for (;;) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
      pollfd ready{out_, POLLIN, 0};
      if (left <= 0 || poll(&ready, 1, static_cast<int>(left)) <= 0) return std::nullopt;
      char c = 0;
      if (read(out_, &c, 1) != 1) return std::nullopt;
      if (c == '\n') return line;
      line += c;
    }
  }

  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
};

class SecondProcessTest : public ApiTest {};

TEST_F(SecondProcessTest, IsLockedOutWhileTheBoardIsHeldAndGetsItAfterClose) {
  const long handle = open("PciBoard");
  ASSERT_NE(handle, VYX_INVALID_HANDLE) << "error " << lastError();

  Probe probe("PciBoard");
  ASSERT_TRUE(probe.started());
  EXPECT_EQ(probe.ask("open"), "-1 98");

  ASSERT_EQ(vyxClose(handle), VYX_ERROR_NONE);
  const std::optional<std::string> reply = probe.ask("open");
  ASSERT_TRUE(reply);
  EXPECT_EQ(*reply, "0 0") << "the probe's first handle";

  // And the other way round: while the probe holds it, this process waits.
  EXPECT_EQ(open("PciBoard"), VYX_INVALID_HANDLE);
  EXPECT_EQ(lastError(), VYX_ERROR_LOCKED);
  EXPECT_EQ(probe.ask("close"), "closed 0");
  EXPECT_NE(open("PciBoard"), VYX_INVALID_HANDLE) << "error " << lastError();
}

}  // namespace
}  // namespace vorq::api::testing
