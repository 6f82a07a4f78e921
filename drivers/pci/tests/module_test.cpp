// The OSTRNE2K module as the host loads it: by its service name from the
// host's table of modules, with nothing of the engine linked here.
#include <gtest/gtest.h>

#include "kernel/service.h"
#include "sim/ostrane2000.h"
#include "testing/driver_machine.h"

namespace {

TEST(OstraneModuleTest, HostLoadsTheModuleByItsServiceName) {
  test_support::DriverMachine rig{"pci-module-test"};
  ASSERT_EQ(rig.install(sim::MachineDescription{}), "");
  sim::Ostrane2000Board board(rig.machine().bus(), sim::Ostrane2000Config{});
  EXPECT_EQ(kernel::StartDriver("OSTRNE2K"), STATUS_SUCCESS);
  EXPECT_TRUE(board.fpgaConfigured());
  EXPECT_EQ(kernel::StopDriver("OSTRNE2K"), STATUS_SUCCESS);
}

}  // namespace
