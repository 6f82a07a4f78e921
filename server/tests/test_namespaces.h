// What the tests run in namespaces of their own share: the outer test that
// starts this same program again under `unshare -rnm` (a user, network and
// mount namespace) to run the inner ones, the inner ones' set-up commands,
// and name servers that never answer. Where namespaces are not permitted the
// outer test is skipped and says why.
#pragma once

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "testing/command_run.h"
#include "testing/temp_folder.h"

namespace remote_test {

inline constexpr const char* kInsideVariable = "QUENDO_IN_TEST_NAMESPACE";

inline bool InsideTestNamespace() { return getenv(kInsideVariable) != nullptr; }

// Runs a command of the namespace set-up; false with its output on failure.
inline bool RunInNamespace(const std::string& command, std::string* error) {
  const test_support::CommandRun run = test_support::RunCommand(command + " 2>&1");
  if (WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) return true;
  *error = command + ": " + run.output;
  return false;
}

// The outer test: this program again, inside the namespaces, running the
// (disabled) inner tests `filter` names, which must all pass, `tests` of them.
inline void RunInnerTests(const std::string& filter, std::size_t tests) {
  if (InsideTestNamespace()) GTEST_SKIP() << "the outer test does not run inside";
  const test_support::CommandRun probe = test_support::RunCommand("unshare -rnm ip link show lo 2>&1");
  if (!WIFEXITED(probe.status) || WEXITSTATUS(probe.status) != 0) {
    GTEST_SKIP() << "network namespaces are not permitted here, so " << filter
                 << " did not run (unshare -rnm with ip failed): " << probe.output;
  }
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  const test_support::CommandRun inner = test_support::RunCommand(
      std::string(kInsideVariable) + "=1 unshare -rnm " + self + " --gtest_also_run_disabled_tests --gtest_filter='" +
      filter + "' 2>&1");
  ASSERT_TRUE(WIFEXITED(inner.status)) << inner.output;
  EXPECT_EQ(WEXITSTATUS(inner.status), 0) << inner.output;
  EXPECT_NE(inner.output.find("[  PASSED  ] " + std::to_string(tests) + " tests."), std::string::npos)
      << inner.output;
  EXPECT_EQ(inner.output.find("SKIPPED"), std::string::npos) << inner.output;
}

// The resolver pointed at `servers` name servers that never answer (sockets
// on 127.0.0.1, .2, ... port 53 that read nothing), with `options` (none:
// the resolver's defaults), and a hosts file giving each of `hosts` ("address
// name") its address. Inside the test namespaces only: the files are bound
// over /etc's in the mount namespace.
class SilentResolver {
 public:
  bool Make(int servers, const std::string& options, const std::vector<std::string>& hosts, std::string* error) {
    for (int i = 1; i <= servers; ++i) {
      const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
      if (fd < 0) {
        *error = std::string("no socket for a name server: ") + std::strerror(errno);
        return false;
      }
      silent_.push_back(fd);
      sockaddr_in at{};
      at.sin_family = AF_INET;
      at.sin_port = htons(53);
      at.sin_addr.s_addr = htonl(INADDR_LOOPBACK - 1 + static_cast<in_addr_t>(i));
      if (::bind(fd, reinterpret_cast<const sockaddr*>(&at), sizeof at) != 0) {
        *error = std::string("a name server's socket could not bind: ") + std::strerror(errno);
        return false;
      }
    }
    std::string hostsText = "127.0.0.1 localhost\n", resolverText;
    for (const std::string& host : hosts) hostsText += host + "\n";
    for (int i = 1; i <= servers; ++i) resolverText += "nameserver 127.0.0." + std::to_string(i) + "\n";
    if (!options.empty()) resolverText += "options " + options + "\n";
    return BindOver("hosts", hostsText, "/etc/hosts", error) &&
           BindOver("resolv.conf", resolverText, "/etc/resolv.conf", error);
  }
  ~SilentResolver() {
    std::string ignored;
    for (const std::string& path : mounted_) RunInNamespace("umount " + path, &ignored);
    for (const int fd : silent_) ::close(fd);
  }

 private:
  bool BindOver(const char* name, const std::string& text, const std::string& over, std::string* error) {
    const std::filesystem::path file = folder_ / name;
    std::FILE* out = std::fopen(file.c_str(), "w");
    if (!out) {
      *error = "no file " + file.string();
      return false;
    }
    std::fputs(text.c_str(), out);
    std::fclose(out);
    if (!RunInNamespace("mount --bind " + file.string() + " " + over, error)) return false;
    mounted_.push_back(over);
    return true;
  }

  test_support::TempFolder folder_;
  std::vector<int> silent_;
  std::vector<std::string> mounted_;
};

}  // namespace remote_test
