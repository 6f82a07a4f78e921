// The 9x personality's road: each family's device of the default machine
// opened through its VxD by name and run through an acquisition whose every
// sample must come back at its channel's simulated level.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "api_fixture.h"
#include "kernel/os_family.h"
#include "kernel/service.h"
#include "scan_run.h"
#include "sim/machine.h"
#include "sim/parallel_acq_unit.h"
#include "vmm/config_manager.h"
#include "vmm/vxd.h"
#include "vorq/vorq.h"

namespace vorq::api::testing {
namespace {

struct VxdDevice {
  const char* alias;
  const char* vxd;  // the VxD that serves it
  // The unit whose own readings the samples must show (its printer port);
  // none: every channel at its default simulated level.
  std::optional<std::size_t> readingsOfPort;
};

const VxdDevice kVxdDevices[] = {
    {"PciBoard", "VYX2K0", std::nullopt},
    {"Unit1", "PELMR2K0", std::nullopt},
    {"Pelmora1", "PELMR2", std::nullopt},  // slot 2, printer port 3
    {"Kelthorn1", "KELTHN3", 3},            // slot 3, printer port 4: two thermocouples
    {"IsaBoard", "OSTRNE0", std::nullopt},
};

ChannelLevel levelsOf(const VxdDevice& device) {
  if (!device.readingsOfPort) return {};
  const auto& unit = dynamic_cast<const sim::ParallelAcqUnit&>(*sim::runningMachine()->unitOn(*device.readingsOfPort));
  // At the gain code the unit's scan sequence gave the channel.
  return [&unit](DWORD channel) {
    const std::vector<unsigned> channels = unit.scanChannels();
    const std::vector<unsigned> gains = unit.scanGains();
    const auto at = std::find(channels.begin(), channels.end(), channel);
    const std::size_t index = static_cast<std::size_t>(at - channels.begin());
    return unit.reading(channel, index < gains.size() ? gains[index] : 0);
  };
}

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
  EXPECT_EQ(acquireScans(handle, 1000, levelsOf(device)), "acquired 1000 0");
}

INSTANTIATE_TEST_SUITE_P(DefaultMachine, VxdRouteTest, ::testing::ValuesIn(kVxdDevices),
                         [](const auto& info) { return std::string(info.param.alias); });

// The default machine's first printer port carries a Pelmora/2000 unit: the
// Tremolux VxD finds no unit of its own there, fails to load and gives the
// port back, so the Pelmora/2000 VxD gets it next.
TEST_F(VxdRouteTest, ATremoluxVxdWithoutItsUnitFailsToLoadAndReleasesThePort) {
  EXPECT_EQ(open("Tremolux1"), VYX_INVALID_HANDLE);
  EXPECT_EQ(lastError(), VYX_ERROR_DRIVER_NOT_STARTED);
  EXPECT_FALSE(kernel::IsDriverRunning("TRMLUX0"));
  const long handle = open("Unit1");
  ASSERT_NE(handle, VYX_INVALID_HANDLE) << "error " << lastError();
  EXPECT_TRUE(kernel::IsDriverRunning("PELMR2K0"));
}

}  // namespace
}  // namespace vorq::api::testing

namespace vorq::api::testing {
namespace {

// Runs at once one after another: an arm may find the last run's event
// chain still active, which must end and leave the new run its steps.
TEST_P(VxdRouteTest, RunsThreeAcquisitionsBackToBack) {
  const long handle = open(GetParam().alias);
  ASSERT_NE(handle, VYX_INVALID_HANDLE) << "error " << lastError();
  for (int run = 0; run < 3; ++run) {
    EXPECT_EQ(acquireScans(handle, 200, levelsOf(GetParam())), "acquired 200 0") << "run " << run;
  }
}

// Loaded as a device node's loader, the Pelmora/2000 VxD drives the node:
// a test of it is refused while the unit is online, and nothing answers
// for the node once the VxD is unloaded.
TEST_F(VxdRouteTest, ThePelmoraVxdRefusesATestOfItsDeviceNodeWhileOnline) {
  const long handle = open("Unit1");
  ASSERT_NE(handle, VYX_INVALID_HANDLE) << "error " << lastError();
  const vmm::DevNode node = vmm::FindPortDevNode("LPT1");
  ASSERT_NE(node, 0u);
  vmm::ControlArgs newNode;
  newNode.devNode = node;
  EXPECT_EQ(vmm::SendControlMessage("PELMR2K0", vmm::ControlMessage::PnpNewDevnode, newNode), vmm::kVxdFailure)
      << "not loaded as the node's device loader";
  newNode.loadType = vmm::kLoadAsDevLoader;
  ASSERT_EQ(vmm::SendControlMessage("PELMR2K0", vmm::ControlMessage::PnpNewDevnode, newNode), vmm::kCrSuccess);
  EXPECT_EQ(vmm::CmCallConfigHandler(node, vmm::kConfigTest), vmm::kCrFailure);
  EXPECT_EQ(vmm::CmCallConfigHandler(node, vmm::kConfigStart), vmm::kCrSuccess);
  EXPECT_EQ(vmm::CmCallConfigHandler(node, vmm::kConfigStop), vmm::kCrDefault);
  ASSERT_EQ(vyxClose(handle), VYX_ERROR_NONE);
  opened_.clear();
  ASSERT_EQ(kernel::StopDriver("PELMR2K0"), STATUS_SUCCESS);
  EXPECT_EQ(vmm::CmCallConfigHandler(node, vmm::kConfigTest), vmm::kCrDefault);
}

// The board VxD refuses its node's removal while the board is started.
TEST_F(VxdRouteTest, TheBoardVxdRefusesItsNodesRemovalWhileStarted) {
  const long handle = open("PciBoard");
  ASSERT_NE(handle, VYX_INVALID_HANDLE) << "error " << lastError();
  constexpr vmm::DevNode kBoardNode = 0x1000;
  vmm::ControlArgs newNode;
  newNode.devNode = kBoardNode;
  newNode.loadType = vmm::kLoadAsDevLoader;
  ASSERT_EQ(vmm::SendControlMessage("VYX2K0", vmm::ControlMessage::PnpNewDevnode, newNode), vmm::kCrSuccess);
  EXPECT_EQ(vmm::CmCallConfigHandler(kBoardNode, vmm::kConfigRemove), vmm::kCrFailure);
  EXPECT_EQ(vmm::CmCallConfigHandler(kBoardNode, vmm::kConfigStop), vmm::kCrSuccess);
  EXPECT_EQ(vmm::CmCallConfigHandler(kBoardNode, vmm::kConfigTest), vmm::kCrDefault);
}

}  // namespace
}  // namespace vorq::api::testing
