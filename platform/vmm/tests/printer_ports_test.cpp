// The Configuration Manager's printer-port nodes and their contention, over
// the controllers the hardware description lists.
#include <gtest/gtest.h>

#include <cstdlib>

#include "kernel/controller_description.h"
#include "testing/temp_folder.h"
#include "vmm/config_manager.h"
#include "vmm/vcomm.h"

namespace {

// Builds a controller with two ranges of eight ports, the second 0x400 above the first: base 0x278
// gives 0x278 to 0x27F and 0x678 to 0x67F.
kernel::ReportedController port(ULONG number, ULONG base, ULONG irq) {
  kernel::ReportedController controller;
  controller.number = number;
  controller.ranges = {{base, 8}, {base + 0x400, 8}};
  controller.interrupt = irq;
  return controller;
}

class PrinterPorts : public ::testing::Test {
 protected:
  void SetUp() override {
    // Points the runtime directory at the fixture's own folder before the controllers are
    // reported, to keep the test apart from the user's real one.
    setenv("XDG_RUNTIME_DIR", folder_.path().c_str(), 1);
    kernel::SetReportedControllers({port(0, 0x378, 7), port(1, 0x278, 5)});
  }
  // The reported list outlives the fixture, so an empty one is put back for the tests that follow.
  void TearDown() override { kernel::SetReportedControllers({}); }

  test_support::TempFolder folder_{"vmm-printer-ports"};
};

TEST_F(PrinterPorts, EachPortIsANodeUnderTheRootWithItsNameAndResources) {
  // Walks the root's children: the first child, its sibling, then 0 at the end of the list. The
  // nodes come in the order the ports were reported.
  const vmm::DevNode first = vmm::CmGetChild(vmm::CmLocateRoot());
  ASSERT_NE(first, 0u);
  const vmm::DevNode second = vmm::CmGetSibling(first);
  ASSERT_NE(second, 0u);
  EXPECT_EQ(vmm::CmGetSibling(second), 0u);
  // Names count from one while controllers count from zero, so number 1 is LPT2.
  EXPECT_EQ(vmm::CmReadRegistryValue(second, "PortName"), "LPT2");
  // The lookup by name ignores case.
  EXPECT_EQ(vmm::FindPortDevNode("lpt2"), second);
  EXPECT_EQ(vmm::FindPortDevNode("LPT3"), 0u);
  const std::optional<vmm::LogConf> conf = vmm::CmGetAllocLogConf(second);
  ASSERT_TRUE(conf.has_value());
  ASSERT_EQ(conf->io.size(), 2u);
  EXPECT_EQ(conf->io[0].base, 0x278u);
  // The end is inclusive: 0x278 + 8 - 1 = 0x27F.
  EXPECT_EQ(conf->io[0].end, 0x27Fu);
  EXPECT_EQ(conf->irq, std::vector<std::uint32_t>{5});
  EXPECT_FALSE(vmm::CmGetAllocLogConf(vmm::CmLocateRoot()).has_value());
}

TEST_F(PrinterPorts, APortIsHeldByOneOwnerUntilReleased) {
  const vmm::ContentionHandler handler = vmm::VcommGetContentionHandler("LPT1");
  ASSERT_NE(handler, 0u);
  EXPECT_EQ(vmm::VcommGetContentionHandler("COM1"), 0u);
  const vmm::ContentionResource lpt1 = vmm::VcommMapNameToResource("LPT1");
  ASSERT_NE(lpt1, 0u);
  const vmm::ContentionHandle held = vmm::VcommAcquire(handler, lpt1, nullptr, nullptr, false);
  ASSERT_NE(held, 0u);
  // True as the last argument does not win a port that is already held.
  EXPECT_EQ(vmm::VcommAcquire(handler, lpt1, nullptr, nullptr, true), 0u) << "LPT1 is taken";
  // The handler obtained for LPT1 serves LPT2 as well; the resource decides which port is taken.
  const vmm::ContentionHandle lpt2 =
      vmm::VcommAcquire(handler, vmm::VcommMapNameToResource("LPT2"), nullptr, nullptr, false);
  EXPECT_NE(lpt2, 0u) << "another port is free";
  EXPECT_TRUE(vmm::VcommRelease(handler, held));
  // The first release used the handle up. A second is refused, and the port can then be acquired
  // again under a new one.
  EXPECT_FALSE(vmm::VcommRelease(handler, held));
  const vmm::ContentionHandle again = vmm::VcommAcquire(handler, lpt1, nullptr, nullptr, false);
  EXPECT_NE(again, 0u);
  EXPECT_TRUE(vmm::VcommRelease(handler, again));
  EXPECT_TRUE(vmm::VcommRelease(handler, lpt2));
}

TEST_F(PrinterPorts, ANodesRegisteredDriverAnswersTheManagersFunctions) {
  const vmm::DevNode node = vmm::FindPortDevNode("LPT1");
  EXPECT_EQ(vmm::CmCallConfigHandler(node, vmm::kConfigTest), vmm::kCrDefault) << "no driver yet";
  static int calls = 0;
  // Captures nothing and reaches the counter through refData, which shows that the pointer given
  // at registration is handed back on each call.
  const vmm::ConfigHandler handler = [](std::uint32_t function, vmm::DevNode, void* refData) -> std::uint32_t {
    ++*static_cast<int*>(refData);
    // Two different answers, neither of them the one given without a driver, so the checks can
    // tell that the result is the handler's own.
    return function == vmm::kConfigTest ? vmm::kCrFailure : vmm::kCrSuccess;
  };
  EXPECT_EQ(vmm::CmRegisterDeviceDriver(node, handler, &calls, 3), vmm::kCrSuccess);
  EXPECT_EQ(vmm::CmRegisterDeviceDriver(0, handler, &calls, 3), vmm::kCrFailure);
  EXPECT_EQ(vmm::CmCallConfigHandler(node, vmm::kConfigTest), vmm::kCrFailure);
  EXPECT_EQ(vmm::CmCallConfigHandler(node, vmm::kConfigStart), vmm::kCrSuccess);
  // The calls made before registration are not counted: the handler ran for the test and the
  // start.
  EXPECT_EQ(calls, 2);
  vmm::CmUnregisterDeviceDriver(node);
  EXPECT_EQ(vmm::CmCallConfigHandler(node, vmm::kConfigTest), vmm::kCrDefault);
}

}  // namespace
