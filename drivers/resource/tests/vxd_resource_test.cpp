// VYXALO as the applet reaches it under the 9x personality: opened as
// "\\.\vyxalo.vxd" (which loads it), on a machine with an ECP printer port
// and a PC card in socket 0, answering from the Configuration Manager's
// device nodes.
#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "driver_contract/resource_queries.h"
#include "kernel/client.h"
#include "kernel/debug_output.h"
#include "kernel/os_family.h"
#include "kernel/service.h"
#include "sim/machine.h"
#include "sim/pc_card.h"
#include "testing/driver_machine.h"

namespace {

using namespace driver_contract::resource;
using Bytes = std::vector<std::uint8_t>;

// The printer port is node 2, the card node 3 (the root's children in order).
constexpr std::uint32_t kCardNode = 3;

class ResourceVxdTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Before the load: the VxD greets its dynamic initialisation.
    kernel::SetDebuggerSink([this](std::string_view text) {
      const std::lock_guard guard(debuggerLock_);
      debugger_.emplace_back(text);
    });
    kernel::SetOsFamily(kernel::OsFamily::Windows9x);
    sim::MachineDescription machine;
    machine.name = "vyxalo-vxd-test";
    machine.parallelPorts.push_back(
        {sim::ParallelPortConfig{.base = 0x378, .irq = 7, .dmaChannel = 3, .epp = true, .ecp = true}, std::nullopt});
    machine.devices.push_back(
        sim::DeviceDescription{sim::kPcCardKind, {{"socket", "0"}, {"base", "576"}, {"irq", "11"}}, {}, {}});
    ASSERT_EQ(rig_.install(machine), "");
    handle_ = kernel::CreateFileA("\\\\.\\vyxalo.vxd", 0, 0, nullptr, kernel::OPEN_EXISTING,
                                  kernel::FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(handle_, kernel::INVALID_HANDLE_VALUE);
  }

  void TearDown() override {
    if (handle_ != kernel::INVALID_HANDLE_VALUE) kernel::CloseHandle(handle_);
    // The open loaded the VxD; the rig stops it.
    EXPECT_EQ(rig_.stop(), std::vector<std::string>{});
    kernel::SetOsFamily(kernel::OsFamily::WindowsNT);
    kernel::SetDebuggerSink(nullptr);
  }

  // What the debugger was shown since the last call.
  std::vector<std::string> takeDebugger() {
    const std::lock_guard guard(debuggerLock_);
    return std::exchange(debugger_, {});
  }

  Bytes ask(std::uint32_t code, const Bytes& input = {}, DWORD outputSize = 100) {
    Bytes in = input;
    Bytes out(outputSize, 0xEE);
    DWORD returned = 0;
    EXPECT_TRUE(kernel::DeviceIoControl(handle_, code, in.empty() ? nullptr : in.data(), static_cast<DWORD>(in.size()),
                                        out.data(), outputSize, &returned, nullptr));
    out.resize(returned);
    return out;
  }

  static Bytes name(const std::string& text) {
    Bytes bytes(text.begin(), text.end());
    bytes.push_back(0);
    return bytes;
  }
  static Bytes node(std::uint32_t number) {
    Bytes bytes(4);
    std::memcpy(bytes.data(), &number, 4);
    return bytes;
  }

  test_support::DriverMachine rig_{"vyxalo-vxd-test"};
  HANDLE handle_ = kernel::INVALID_HANDLE_VALUE;
  std::mutex debuggerLock_;
  std::vector<std::string> debugger_;
};

struct QueryCase {
  const char* what;
  std::uint32_t code;
  Bytes input;
  DWORD outputSize;
  Bytes answer;
};

// Every query, its answer bounded by the caller's output buffer; port names
// match without regard to case and must end within the 12-byte field.
TEST_F(ResourceVxdTest, AnswersEveryQueryFromTheDeviceNodes) {
  const QueryCase cases[] = {
      {"ports present", RES_LPT_PRESENT, {}, 4, {1, 0, 0, 0}},
      {"lpt1's ranges", RES_LPT_PORTS, name("lpt1"), 100, {0x78, 0x03, 8, 0, 0x78, 0x07, 3, 0}},
      {"LPT1's interrupt", RES_LPT_IRQ, name("LPT1"), 100, {7}},
      {"LPT1's DMA channel", RES_LPT_DMA, name("LPT1"), 100, {3}},
      {"an absent port", RES_LPT_PORTS, name("LPT2"), 100, {}},
      {"a name past its field", RES_LPT_IRQ, Bytes(16, 'L'), 100, {}},
      {"every node's interrupts", RES_USED_IRQS, {}, 100, {7, 11}},
      {"every node's ranges", RES_USED_PORTS, {}, 100, {0x78, 0x03, 8, 0, 0x78, 0x07, 3, 0, 0x40, 0x02, 8, 0}},
      {"the ranges cut to the buffer", RES_USED_PORTS, {}, 6, {0x78, 0x03, 8, 0, 0x78, 0x07}},
      {"every node's DMA channels", RES_USED_DMAS, {}, 50, {3}},
      {"the card's interrupt", RES_DEVNODE_IRQ, node(kCardNode), 1, {11}},
      {"the card's range", RES_DEVNODE_PORT, node(kCardNode), 4, {0x40, 0x02, 8, 0}},
      {"a node without a configuration", RES_DEVNODE_IRQ, node(99), 1, {}},
      {"a node handle cut short", RES_DEVNODE_PORT, {3}, 4, {}},
      {"an unknown code", queryCode(9), {}, 8, {}},
  };
  for (const QueryCase& c : cases) EXPECT_EQ(ask(c.code, c.input, c.outputSize), c.answer) << c.what;
}

struct LogCase {
  const char* what;
  std::uint32_t code;
  Bytes input;
  std::vector<std::string> lines;
};

// Each query tells the debugger what it found, as it finds it.
TEST_F(ResourceVxdTest, TellsTheDebuggerWhatEachQueryFound) {
  EXPECT_EQ(takeDebugger(), std::vector<std::string>{"OnSysDynamicDeviceInit!!!"});
  const LogCase cases[] = {
      {"ports present", RES_LPT_PRESENT, {}, {"returned LPTPorts: 1,0,0,0"}},
      {"lpt1's ranges", RES_LPT_PORTS, name("lpt1"),
       {"port name is 'lpt1'", "2 addrs assigned: 378, 778", "nNumPorts 2, bytesret: 8"}},
      {"LPT1's interrupt", RES_LPT_IRQ, name("LPT1"), {"port name is 'LPT1'", "copying irq"}},
      {"an absent port", RES_LPT_IRQ, name("LPT2"), {"port name is 'LPT2'", "devnode not found"}},
      {"every node's interrupts", RES_USED_IRQS, {},
       {"devnode:2, IRQ No.0: 7", "devnode:3, IRQ No.0: 11", "returned IRQs: 2"}},
      {"every node's ranges", RES_USED_PORTS, {},
       {"devnode:2, Port No.0: 378", "devnode:2, Port No.1: 778", "devnode:3, Port No.0: 240"}},
      {"every node's DMA channels", RES_USED_DMAS, {}, {"devnode:2, DMA No.0: 3"}},
      {"the card's interrupt", RES_DEVNODE_IRQ, node(kCardNode), {"get irq called"}},
      {"the card's range", RES_DEVNODE_PORT, node(kCardNode), {"get ioport called"}},
  };
  for (const LogCase& c : cases) {
    ask(c.code, c.input);
    EXPECT_EQ(takeDebugger(), c.lines) << c.what;
  }
}

}  // namespace
