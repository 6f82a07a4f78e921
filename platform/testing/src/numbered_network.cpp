// Every test program keeps its simulated network on loopback ports it holds
// itself: the network's first port pairs (the default machine's pair 1, the
// store's pair 0, the pairs network units take from their key numbers) on a
// block of ports found free and held for the life of the program,
// QUENDO_PORT_SHIFT saying where, so that another program holding any fixed
// port, or another test program's unit, changes nothing. The pairs a test
// holds for itself (loopback_ports.h) lie above the block. A program a test
// starts inherits the setting with the test's state (private_user_state.cpp
// clears it for a fresh state), its maker holding the ports; a test that
// wants the user's own network clears it for them.
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "testing/loopback_ports.h"

namespace {

// A death test's child runs the test's set-up again while its parent still
// listens on the parent's block: it takes a block of its own.
bool deathTestChild() {
  std::ifstream cmdline("/proc/self/cmdline", std::ios::binary);
  const std::string args((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
  return args.find("--gtest_internal_run_death_test") != std::string::npos;
}

class ProgramNetwork {
 public:
  ProgramNetwork() {
    if (getenv("QUENDO_PORT_SHIFT") != nullptr && !deathTestChild()) return;
    // Blocks below the ports of outgoing connections, whose closed ones
    // linger on ports all over their range, and below the users' own
    // networks (kernel/simulated_network.h); the search starts at a place
    // that depends on the process, so neighbours seldom try the same ports.
    constexpr unsigned kPorts = 2 * test_support::kProgramNetworkPairs;
    constexpr unsigned kCount = (test_support::kProgramBlocksEnd - test_support::kProgramBlocksStart) / kPorts;
    const unsigned start = static_cast<unsigned>(getpid()) * 7919u % kCount;
    for (unsigned i = 0; i < kCount; ++i) {
      const unsigned first = test_support::kProgramBlocksStart + kPorts * ((start + i) % kCount);
      if (holdAll(first, kPorts)) {
        const int shift = static_cast<int>(first) - test_support::kNumberedFirstPort;
        setenv("QUENDO_PORT_SHIFT", std::to_string(shift).c_str(), 1);
        return;
      }
    }
    fprintf(stderr, "quendo test: no free block of %u loopback ports for the simulated network\n", kPorts);
    _Exit(2);
  }
  // The ports stay held until the process ends.
  ProgramNetwork(const ProgramNetwork&) = delete;
  ProgramNetwork& operator=(const ProgramNetwork&) = delete;

 private:
  bool holdAll(unsigned first, unsigned count) {
    for (unsigned port = first; port < first + count; ++port) {
      const int fd = test_support::HoldLoopbackPort(static_cast<std::uint16_t>(port));
      if (fd < 0) {
        for (const int held : held_) close(held);
        held_.clear();
        return false;
      }
      held_.push_back(fd);
    }
    return true;
  }

  std::vector<int> held_;
};

// Right after the private state, before any initialiser that may place a
// port.
__attribute__((init_priority(102))) ProgramNetwork programNetwork;

}  // namespace
