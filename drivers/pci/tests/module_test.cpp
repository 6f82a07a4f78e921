// The OSTRNE2K module as the host loads it: by its service name from the
// host's table of modules, with nothing of the engine linked here.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "kernel/bus.h"
#include "kernel/service.h"
#include "sim/ostrane2000.h"
#include "testing/temp_registry.h"

namespace {

TEST(OstraneModuleTest, HostLoadsTheModuleByItsServiceName) {
  const test_support::TempRegistry temp{"pci-module-test"};
  setenv("XDG_RUNTIME_DIR", temp.folder().path().c_str(), 1);
  sim::Bus bus;
  kernel::SetBus(&bus);
  {
    sim::Ostrane2000Board board(bus, sim::Ostrane2000Config{});
    EXPECT_EQ(kernel::StartDriver("OSTRNE2K"), STATUS_SUCCESS);
    EXPECT_TRUE(board.fpgaConfigured());
    EXPECT_EQ(kernel::StopDriver("OSTRNE2K"), STATUS_SUCCESS);
  }
  kernel::SetBus(nullptr);
}

}  // namespace
