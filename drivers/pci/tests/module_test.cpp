// The OSTRNE2K module as the host loads it: by its service name from the
// host's table of modules, with nothing of the engine linked here.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "kernel/bus.h"
#include "kernel/service.h"
#include "registry/database.h"
#include "sim/ostrane2000.h"

namespace {

TEST(OstraneModuleTest, HostLoadsTheModuleByItsServiceName) {
  std::string folder = (std::filesystem::temp_directory_path() / "pci-module-test-XXXXXX").string();
  ASSERT_NE(mkdtemp(folder.data()), nullptr);
  setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
  registry::UseDatabase(folder + "/registry.db");
  sim::Bus bus;
  kernel::SetBus(&bus);
  {
    sim::Ostrane2000Board board(bus, sim::Ostrane2000Config{});
    EXPECT_EQ(kernel::StartDriver("OSTRNE2K"), STATUS_SUCCESS);
    EXPECT_TRUE(board.fpgaConfigured());
    EXPECT_EQ(kernel::StopDriver("OSTRNE2K"), STATUS_SUCCESS);
  }
  kernel::SetBus(nullptr);
  registry::UseDatabase({});
  std::filesystem::remove_all(folder);
}

}  // namespace
