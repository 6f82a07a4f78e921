// Each test program's simulated network lies on loopback ports the program
// holds, wherever another program holds the drivers' fixed ones.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "testing/command_run.h"
#include "testing/loopback_ports.h"

namespace {

TEST(ProgramNetwork, ItsFirstPairsLieOnPortsTheProgramHolds) {
  ASSERT_NE(std::getenv("QUENDO_PORT_SHIFT"), nullptr);
  std::cout << "shift: " << std::getenv("QUENDO_PORT_SHIFT") << "\n";
  for (std::uint32_t pair = 0; pair < test_support::kProgramNetworkPairs; ++pair) {
    const std::uint16_t command = test_support::HostCommandPort(pair);
    for (const std::uint16_t port : {command, static_cast<std::uint16_t>(command + 1)}) {
      const int fd = test_support::HoldLoopbackPort(port);
      EXPECT_LT(fd, 0) << "port " << port << " of pair " << pair << " is free for anyone";
      if (fd >= 0) close(fd);
    }
  }
}

// Listeners on every fixed port of the first pairs this process can take, as
// another program's.
std::vector<int> ListenOnTheFixedPorts() {
  std::vector<int> listeners;
  for (std::uint32_t port = 50001; port < 50001 + 2 * test_support::kProgramNetworkPairs; ++port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(static_cast<std::uint16_t>(port));
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0 && listen(fd, 1) == 0) {
      listeners.push_back(fd);
    } else {
      close(fd);
    }
  }
  return listeners;
}

TEST(ProgramNetwork, AProgramStartedWhileOthersHoldTheFixedPortsHoldsABlockOfItsOwn) {
  const std::vector<int> listeners = ListenOnTheFixedPorts();
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
  // As ctest starts a test: nothing inherited.
  const test_support::CommandRun run = test_support::RunCommand(
      "env -u QUENDO_TEST_STATE '" + self.string() +
      "' --gtest_filter=ProgramNetwork.ItsFirstPairsLieOnPortsTheProgramHolds 2>&1");
  for (const int fd : listeners) close(fd);
  EXPECT_EQ(run.status, 0) << run.output;
  ASSERT_TRUE(run.lines.contains("shift")) << run.output;
  EXPECT_NE(run.lines.at("shift"), "0");
}

// Several pairs held together: every port of them, from the first pair's
// command port on, is kept from any other holder; no pairs at all is no hold.
TEST(LoopbackPortPair, SeveralPairsAreHeldTogether) {
  constexpr std::uint32_t kPairs = 3;
  const test_support::LoopbackPortPair pairs(kPairs);
  for (unsigned port = pairs.commandPort(); port < pairs.commandPort() + 2 * kPairs; ++port) {
    const int fd = test_support::HoldLoopbackPort(static_cast<std::uint16_t>(port));
    EXPECT_LT(fd, 0) << "port " << port << " of the held pairs is free for anyone";
    if (fd >= 0) close(fd);
  }
  EXPECT_EQ(test_support::HostCommandPort(pairs.pair() + 1), pairs.commandPort() + 2);
  EXPECT_THROW(test_support::LoopbackPortPair(0), std::runtime_error);
}

}  // namespace
