// The system parallel-port driver's requests, and allocation that holds
// across processes.
#include "sim/parallel_port_driver.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <thread>

#include "child_process.h"
#include "sim/parallel_port.h"
#include "testing/temp_folder.h"
#include "testing/host_clock.h"
#include "testing/wait_until.h"

namespace sim {
namespace {

using namespace std::chrono_literals;
using testing::ChildProcess;
using test_support::TempFolder;

class ParallelPortDriverTest : public ::testing::Test {
 protected:
  ParallelPortDriverTest()
      : lpt1(bus, {.base = 0x378, .irq = 7, .dmaChannel = 3, .epp = true, .ecp = true}),
        lpt2(bus, {.base = 0x278, .irq = 5, .dmaChannel = {}, .epp = false, .ecp = false}) {}

  ParallelPortDriver makeDriver() { return ParallelPortDriver({&lpt1, &lpt2}, folder.path()); }

  TempFolder folder;
  Bus bus;
  ParallelPort lpt1;
  ParallelPort lpt2;
};

// Without a private runtime folder no port can be had, and no file is made
// in whatever folder the process runs in.
TEST_F(ParallelPortDriverTest, WithoutAPrivateFolderNothingIsMadeInTheCurrentFolder) {
  std::vector<std::pair<const char*, std::optional<std::string>>> saved;
  for (const char* name : {"XDG_RUNTIME_DIR", "XDG_CACHE_HOME", "HOME"}) {
    const char* value = std::getenv(name);
    saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    unsetenv(name);
  }
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(folder.path());
  {
    ParallelPortDriver driver({&lpt1, &lpt2});
    EXPECT_FALSE(driver.tryAllocate(0));
    EXPECT_EQ(driver.allocate(0, 0ns, {}), AllocateResult::Failed);
    EXPECT_EQ(driver.numberOfWaiters(0), 0u);
  }
  std::filesystem::current_path(before);
  for (const auto& [name, value] : saved) {
    if (value) setenv(name, value->c_str(), 1);
  }
  EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

TEST_F(ParallelPortDriverTest, DevicesAreNamedByPortNumber) {
  ParallelPortDriver driver({&lpt1, &lpt2}, folder.path());
  EXPECT_EQ(ParallelPortDriver::deviceName(0), "\\Device\\ParallelPort0");
  const struct {
    const char* name;
    std::optional<std::size_t> port;
  } cases[] = {
      {"\\Device\\ParallelPort0", 0},
      {"\\DEVICE\\parallelport1", 1},
      {"\\Device\\ParallelPort2", std::nullopt},
      {"\\Device\\ParallelPort01", std::nullopt},
      {"\\Device\\ParallelPort", std::nullopt},
      {"\\Device\\ParallelPort0x", std::nullopt},
      {"\\Device\\ParallelPort99999999999999999999999", std::nullopt},
      {"ParallelPort0", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(driver.portByDeviceName(c.name), c.port) << c.name;
}

TEST_F(ParallelPortDriverTest, PortInformationDescribesTheRegistersAndServesItsRoutines) {
  ParallelPortDriver driver({&lpt1, &lpt2}, folder.path());
  ParallelPortInformation info{};
  ASSERT_TRUE(driver.portInformation(0, info));
  EXPECT_EQ(info.OriginalController.QuadPart, 0x378);
  EXPECT_EQ(reinterpret_cast<ULONG_PTR>(info.Controller), 0x378u);
  EXPECT_EQ(info.SpanOfController, 8u);
  EXPECT_EQ(info.TryAllocatePort(info.Context), TRUE);
  EXPECT_EQ(info.TryAllocatePort(info.Context), FALSE) << "already held";
  EXPECT_EQ(info.QueryNumWaiters(info.Context), 0u);
  info.FreePort(info.Context);
  EXPECT_FALSE(driver.holds(0));

  ASSERT_TRUE(driver.portInformation(1, info));
  EXPECT_EQ(info.SpanOfController, 4u);
  EXPECT_FALSE(driver.portInformation(2, info));
}

TEST_F(ParallelPortDriverTest, MoreInformationGivesTheInterrupt) {
  ParallelPortDriver driver({&lpt1, &lpt2}, folder.path());
  MoreParallelPortInformation more{};
  ASSERT_TRUE(driver.moreInformation(1, more));
  EXPECT_EQ(more.InterfaceType, 1u);
  EXPECT_EQ(more.InterruptLevel, 5u);
  EXPECT_EQ(more.InterruptVector, 5u);
  EXPECT_EQ(more.InterruptMode, 1u);
  EXPECT_FALSE(driver.moreInformation(2, more));
}

TEST_F(ParallelPortDriverTest, AllocationExcludesOtherDriversAndTimesOut) {
  ParallelPortDriver first({&lpt1, &lpt2}, folder.path());
  ParallelPortDriver second({&lpt1, &lpt2}, folder.path());
  ASSERT_EQ(first.allocate(0, 1s), AllocateResult::Allocated);
  EXPECT_FALSE(second.tryAllocate(0));
  EXPECT_TRUE(second.tryAllocate(1)) << "the other port is free";
  const test_support::HostStopwatch waited;
  EXPECT_EQ(second.allocate(0, 50ms), AllocateResult::TimedOut);
  EXPECT_GE(waited.elapsed(), 50ms);
  EXPECT_EQ(second.allocate(7, 1s), AllocateResult::NoSuchPort);
}

TEST_F(ParallelPortDriverTest, WaiterIsCountedAndGetsThePortWhenFreed) {
  ParallelPortDriver first({&lpt1, &lpt2}, folder.path());
  ParallelPortDriver second({&lpt1, &lpt2}, folder.path());
  ASSERT_TRUE(first.tryAllocate(0));
  AllocateResult result = AllocateResult::Failed;
  std::thread waiter([&] { result = second.allocate(0, 10s); });
  EXPECT_TRUE(test_support::WaitUntil([&] { return first.numberOfWaiters(0) == 1; }));
  first.free(0);
  waiter.join();
  EXPECT_EQ(result, AllocateResult::Allocated);
  EXPECT_TRUE(second.holds(0));
  EXPECT_EQ(first.numberOfWaiters(0), 0u);
}

TEST_F(ParallelPortDriverTest, StopRequestEndsAWait) {
  ParallelPortDriver driver({&lpt1, &lpt2}, folder.path());
  ParallelPortDriver other({&lpt1, &lpt2}, folder.path());
  ASSERT_TRUE(other.tryAllocate(0));
  std::stop_source stop;
  AllocateResult result = AllocateResult::Failed;
  std::thread waiter([&] { result = driver.allocate(0, 10s, stop.get_token()); });
  EXPECT_TRUE(test_support::WaitUntil([&] { return driver.numberOfWaiters(0) == 1; }));
  stop.request_stop();
  waiter.join();
  EXPECT_EQ(result, AllocateResult::Cancelled);
}

TEST_F(ParallelPortDriverTest, UnusableLockFolderFailsTheAllocation) {
  std::ofstream(folder / "not-a-folder") << "x";
  ParallelPortDriver driver({&lpt1}, folder / "not-a-folder");
  EXPECT_FALSE(driver.tryAllocate(0));
  EXPECT_EQ(driver.allocate(0, 10ms), AllocateResult::Failed);
}

// Cross-process: the child holds port 0 until told to free it.
TEST_F(ParallelPortDriverTest, AllocationIsExclusiveAcrossProcesses) {
  ChildProcess child([&](ChildProcess& parent) {
    ParallelPortDriver driver({&lpt1, &lpt2}, folder.path());
    if (!driver.tryAllocate(0)) return 1;
    parent.send('A');
    if (parent.receive() != 'W') return 2;
    parent.send(static_cast<char>('0' + driver.numberOfWaiters(0)));
    if (parent.receive() != 'F') return 3;
    driver.free(0);
    return 0;
  });
  ASSERT_TRUE(child.started());
  ASSERT_EQ(child.receive(), 'A');

  ParallelPortDriver driver = makeDriver();
  EXPECT_FALSE(driver.tryAllocate(0));
  EXPECT_EQ(driver.allocate(0, 50ms), AllocateResult::TimedOut);

  AllocateResult result = AllocateResult::Failed;
  std::thread waiter([&] { result = driver.allocate(0, 10s); });
  EXPECT_TRUE(test_support::WaitUntil([&] { return driver.numberOfWaiters(0) == 1; }));
  child.send('W');
  EXPECT_EQ(child.receive(), '1') << "the child sees this process waiting";
  child.send('F');
  waiter.join();
  EXPECT_EQ(result, AllocateResult::Allocated);
  EXPECT_EQ(child.wait(), 0);
}

TEST_F(ParallelPortDriverTest, PortOfAProcessThatEndsIsFree) {
  ChildProcess child([&](ChildProcess& parent) {
    ParallelPortDriver driver({&lpt1, &lpt2}, folder.path());
    if (!driver.tryAllocate(0)) return 1;
    parent.send('A');
    parent.receive();
    return 0;  // ends holding the port
  });
  ASSERT_TRUE(child.started());
  ASSERT_EQ(child.receive(), 'A');
  ParallelPortDriver driver = makeDriver();
  EXPECT_FALSE(driver.tryAllocate(0));
  child.send('X');
  EXPECT_EQ(child.wait(), 0);
  EXPECT_EQ(driver.allocate(0, 10s), AllocateResult::Allocated);
}

}  // namespace
}  // namespace sim
