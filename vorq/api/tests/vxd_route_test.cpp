// The 9x personality's road: each family's device of the default machine
// opened through its VxD by name and run through an acquisition whose every
// sample must come back at its channel's simulated level.
#include <gtest/gtest.h>

#include <string>

#include "api_fixture.h"
#include "kernel/os_family.h"
#include "kernel/service.h"
#include "scan_run.h"
#include "vorq/vorq.h"

namespace vorq::api::testing {
namespace {

struct VxdDevice {
  const char* alias;
  const char* vxd;  // the VxD that serves it
};

const VxdDevice kVxdDevices[] = {
    {"PciBoard", "VYX2K0"},
};

class VxdRouteTest : public ApiTest, public ::testing::WithParamInterface<VxdDevice> {
 protected:
  void SetUp() override {
    kernel::SetOsFamily(kernel::OsFamily::Windows9x);
    ApiTest::SetUp();
  }
  void TearDown() override {
    ApiTest::TearDown();
    kernel::SetOsFamily(kernel::OsFamily::WindowsNT);
  }
};

TEST_P(VxdRouteTest, OpensThroughItsVxdAndAcquiresTheSimulatedLevels) {
  const VxdDevice& device = GetParam();
  const long handle = open(device.alias);
  ASSERT_NE(handle, VYX_INVALID_HANDLE) << "error " << lastError();
  EXPECT_TRUE(kernel::IsDriverRunning(device.vxd));
  EXPECT_EQ(acquireScans(handle, 500), "acquired 500 0");
  // A second run at once: its arm may find the first run's chain still
  // active, which must end and leave the new run its steps.
  EXPECT_EQ(acquireScans(handle, 500), "acquired 500 0");
}

INSTANTIATE_TEST_SUITE_P(DefaultMachine, VxdRouteTest, ::testing::ValuesIn(kVxdDevices),
                         [](const auto& info) { return std::string(info.param.alias); });

}  // namespace
}  // namespace vorq::api::testing
