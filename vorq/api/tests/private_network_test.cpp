// A test program's own machine keeps its network on ports the program
// holds: every pair a machine of the tests puts a unit on, so that no other
// program's unit or holder takes one while the tests run.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>

#include "api_fixture.h"
#include "sim/machine.h"
#include "testing/loopback_ports.h"
#include "tremolux_on_network.h"

namespace vorq::api::testing {
namespace {

class PrivateNetworkTest : public ApiTest {
 protected:
  // Ports of the first pairs another program could take now.
  static int TakeablePorts() {
    int takeable = 0;
    for (std::uint32_t pair = 0; pair < test_support::kProgramNetworkPairs; ++pair) {
      const std::uint16_t command = test_support::HostCommandPort(pair);
      for (const std::uint16_t port : {command, static_cast<std::uint16_t>(command + 1)}) {
        const int fd = test_support::HoldLoopbackPort(port);
        if (fd < 0) continue;
        ADD_FAILURE() << "port " << port << " of pair " << pair << " is free for anyone";
        ++takeable;
        ::close(fd);
      }
    }
    return takeable;
  }
};

TEST_F(PrivateNetworkTest, EveryPairOfTheDefaultMachineLiesOnHeldPorts) { EXPECT_EQ(TakeablePorts(), 0); }

// The network Tremolux's pair is not the default unit's: it is held all the same.
TEST_F(PrivateNetworkTest, TheNetworkTremoluxListensOnAHeldPair) {
  ASSERT_EQ(UseTremoluxOnTheNetwork(folder_), "");
  EXPECT_TRUE(sim::runningMachine()->problems().empty());
  EXPECT_EQ(TakeablePorts(), 0);
}

}  // namespace
}  // namespace vorq::api::testing
