// vyxalo as the applet reaches it, on simulated machines with chosen
// parallel ports.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "driver_contract/resource_queries.h"
#include "kernel/client.h"
#include "kernel/debug_output.h"
#include "kernel/service.h"
#include "sim/machine.h"
#include "testing/driver_machine.h"

namespace {

using namespace driver_contract::resource;

struct Answer {
  bool ok = false;
  std::vector<std::uint8_t> bytes;
};

class ResourceHostTest : public ::testing::Test {
 protected:
  void start(std::vector<sim::ParallelPortConfig> ports) {
    sim::MachineDescription machine;
    machine.name = "vyxalo-host-test";
    for (const sim::ParallelPortConfig& port : ports) machine.parallelPorts.push_back({port, std::nullopt});
    ASSERT_EQ(rig_.install(machine), "");
    ASSERT_EQ(rig_.startDriver(kService), STATUS_SUCCESS);
    handle_ = kernel::CreateFileA(kDosName, GENERIC_READ | GENERIC_WRITE, 0, nullptr, kernel::OPEN_EXISTING,
                                  kernel::FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(handle_, kernel::INVALID_HANDLE_VALUE);
  }

  void TearDown() override {
    if (handle_ != kernel::INVALID_HANDLE_VALUE) kernel::CloseHandle(handle_);
    EXPECT_EQ(rig_.stop(), std::vector<std::string>{});
  }

  // The port name travels with its terminating 0.
  Answer ask(std::uint32_t code, const std::string& portName = {}, DWORD outputSize = 100) {
    Answer answer;
    std::vector<char> input(portName.begin(), portName.end());
    if (!portName.empty()) input.push_back('\0');
    answer.bytes.resize(outputSize);
    DWORD returned = 0;
    answer.ok = kernel::DeviceIoControl(handle_, code, input.empty() ? nullptr : input.data(),
                                        static_cast<DWORD>(input.size()), answer.bytes.data(), outputSize, &returned,
                                        nullptr) != FALSE;
    answer.bytes.resize(returned);
    return answer;
  }

  test_support::DriverMachine rig_{"vyxalo-host-test"};
  HANDLE handle_ = kernel::INVALID_HANDLE_VALUE;
};

sim::ParallelPortConfig sppPort(std::uint32_t base, std::uint32_t irq) {
  return sim::ParallelPortConfig{.base = base, .irq = irq, .dmaChannel = std::nullopt, .epp = true, .ecp = false};
}

TEST_F(ResourceHostTest, OnlyTheFirstPortIsPresent) {
  start({sppPort(0x378, 7)});
  const Answer present = ask(RES_LPT_PRESENT);
  ASSERT_TRUE(present.ok);
  EXPECT_EQ(present.bytes, (std::vector<std::uint8_t>{1, 0, 0, 0}));
}

// A standard port: one range, its interrupt, no DMA channel (a 0 byte).
TEST_F(ResourceHostTest, StandardPortAnswersOneRangeItsInterruptAndNoDma) {
  start({sppPort(0x378, 7), sppPort(0x278, 5)});
  EXPECT_EQ(ask(RES_LPT_PRESENT).bytes, (std::vector<std::uint8_t>{1, 1, 0, 0}));
  EXPECT_EQ(ask(RES_LPT_PORTS, "LPT2").bytes, (std::vector<std::uint8_t>{0x78, 0x02, 8, 0}));
  EXPECT_EQ(ask(RES_LPT_IRQ, "LPT2").bytes, (std::vector<std::uint8_t>{5}));
  EXPECT_EQ(ask(RES_LPT_DMA, "LPT2").bytes, (std::vector<std::uint8_t>{0}));
}

// An ECP port holds a second range, 0x400 above its base, and its DMA channel.
TEST_F(ResourceHostTest, EcpPortAnswersTwoRangesAndItsDmaChannel) {
  start({sim::ParallelPortConfig{.base = 0x378, .irq = 7, .dmaChannel = 3, .epp = true, .ecp = true}});
  EXPECT_EQ(ask(RES_LPT_PORTS, "LPT1").bytes, (std::vector<std::uint8_t>{0x78, 0x03, 8, 0, 0x78, 0x07, 3, 0}));
  EXPECT_EQ(ask(RES_LPT_DMA, "LPT1").bytes, (std::vector<std::uint8_t>{3}));
  // Cut to the caller's buffer.
  EXPECT_EQ(ask(RES_LPT_PORTS, "LPT1", 4).bytes, (std::vector<std::uint8_t>{0x78, 0x03, 8, 0}));
}

// Names match exactly; an absent port has no range; unknown codes and the
// Windows 9x queries fail the request.
TEST_F(ResourceHostTest, RefusesWhatItDoesNotAnswer) {
  start({sppPort(0x378, 7)});
  for (const char* name : {"lpt1", "LPT5", "LPT1 "}) {
    EXPECT_FALSE(ask(RES_LPT_IRQ, name).ok) << name;
    EXPECT_EQ(kernel::GetLastError(), ERROR_INVALID_PARAMETER);
  }
  const Answer absent = ask(RES_LPT_PORTS, "LPT3");
  EXPECT_TRUE(absent.ok);
  EXPECT_TRUE(absent.bytes.empty());
  for (std::uint32_t code : {RES_USED_IRQS, RES_DEVNODE_PORT, queryCode(9)}) EXPECT_FALSE(ask(code).ok);
}

// What the hardware description gave, told to the debugger as each piece
// comes: the ports present, then one port's ranges, interrupt and channel.
TEST_F(ResourceHostTest, TellsTheDebuggerWhatTheHardwareDescriptionGave) {
  std::vector<std::string> lines;
  kernel::SetDebuggerSink([&lines](std::string_view text) { lines.emplace_back(text); });
  start({sim::ParallelPortConfig{.base = 0x378, .irq = 7, .dmaChannel = 3, .epp = true, .ecp = true}});
  ask(RES_LPT_PRESENT);
  EXPECT_EQ(lines, std::vector<std::string>{"Context == NULL and Parallel Controller number 0"});
  lines.clear();
  ask(RES_LPT_PORTS, "LPT1");
  kernel::SetDebuggerSink(nullptr);
  EXPECT_EQ(lines, (std::vector<std::string>{"Base Address is 0x378", "Base Address is 0x778", "Interrupt is 7",
                                             "Dma Channel is 3"}));
}

}  // namespace
