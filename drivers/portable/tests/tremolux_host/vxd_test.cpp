// TRMLUX0, the Tremolux VxD, under the 9x personality: the unit on the first
// printer port is up from the VxD's load to its unload, only the system VM
// is served, and the port is held meanwhile.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <memory>
#include <vector>

#include "driver_contract/scan_entry.h"
#include "drivers/common/engine/acq_status.h"
#include "host_fixture.h"
#include "kernel/caller_buffers.h"
#include "kernel/os_family.h"
#include "kernel/service.h"
#include "kernel/thread.h"
#include "testing/wait_until.h"
#include "vmm/config_manager.h"
#include "vmm/events.h"
#include "vmm/sync.h"
#include "vmm/vcomm.h"
#include "vmm/virtual_machines.h"
#include "vmm/vwin32.h"
#include "vmm/vxd.h"

namespace tremolux_host_test {
namespace {

constexpr char kVxd[] = "TRMLUX0";

class TremoluxVxdTest : public TremoluxHostTest {
 protected:
  void SetUp() override { kernel::SetOsFamily(kernel::OsFamily::Windows9x); }
  // Stops the VxD with the drivers the rig started.
  void TearDown() override {
    TremoluxHostTest::TearDown();
    kernel::SetOsFamily(kernel::OsFamily::WindowsNT);
  }
  HANDLE openVxd() { return rig_.open(kVxd); }
  // Whether another owner could take LPT1 now.
  static bool portFree() {
    const vmm::ContentionHandler handler = vmm::VcommGetContentionHandler("LPT1");
    const vmm::ContentionHandle taken =
        vmm::VcommAcquire(handler, vmm::VcommMapNameToResource("LPT1"), nullptr, nullptr, false);
    if (taken == 0) return false;
    vmm::VcommRelease(handler, taken);
    return true;
  }
};

TEST_F(TremoluxVxdTest, ServesTheSystemVmOnlyAndHoldsThePortWhileLoaded) {
  buildMachine();
  writeUnitKey(kParallelUnit, 3);
  ASSERT_TRUE(portFree());
  ASSERT_EQ(kernel::StartDriver(kVxd), STATUS_SUCCESS);
  EXPECT_FALSE(portFree()) << "the loaded VxD holds LPT1";
  const HANDLE handle = openVxd();
  ASSERT_NE(handle, kernel::INVALID_HANDLE_VALUE);
  EXPECT_EQ(send(handle, Command::VYX_ONLINE).errorCode(), 0u);

  // A DOS box's request runs nothing and leaves the record as it was.
  std::array<std::uint32_t, 26> record{};
  record.fill(0x5A5A5A5A);
  const auto before = record;
  {
    vmm::ScopedOtherVm dosBox;
    DWORD returned = 0;
    EXPECT_FALSE(kernel::DeviceIoControl(handle, driver_contract::commandCode(Command::VYX_ONLINE), record.data(),
                                         sizeof record, record.data(), sizeof record, &returned, nullptr));
  }
  EXPECT_EQ(record, before);

  // A device node's messages get no driver registered: nothing answers for it.
  const vmm::DevNode node = vmm::FindPortDevNode("LPT1");
  ASSERT_NE(node, 0u);
  vmm::ControlArgs newNode;
  newNode.devNode = node;
  newNode.loadType = vmm::kLoadAsDevLoader;
  EXPECT_EQ(vmm::SendControlMessage(kVxd, vmm::ControlMessage::PnpNewDevnode, newNode), vmm::kVxdSuccess);
  EXPECT_EQ(vmm::CmCallConfigHandler(node, vmm::kConfigTest), vmm::kCrDefault);

  rig_.close(handle);
  EXPECT_EQ(kernel::StopDriver(kVxd), STATUS_SUCCESS);
  EXPECT_TRUE(portFree()) << "the unloaded VxD gave LPT1 back";
}

// The load runs the same protocol selection as an NT open: with "Protocol" 3
// and a port whose EPP data register answers byte cycles only, the unit
// comes up in protocol 6.
TEST_F(TremoluxVxdTest, TheLoadFallsBackFromProtocol3ToProtocol6) {
  sim::ParallelPortConfig port;
  port.eppWideData = false;
  buildMachine(port);
  writeUnitKey(kParallelUnit, 3);
  ASSERT_EQ(kernel::StartDriver(kVxd), STATUS_SUCCESS);
  const HANDLE handle = openVxd();
  ASSERT_NE(handle, kernel::INVALID_HANDLE_VALUE);
  const std::string log = driverLog(handle);
  EXPECT_NE(log.find("vyxProtocol: Top...mode=0x6"), std::string::npos) << log;
  EXPECT_EQ(parallelUnit().link(), sim::UnitLinkMode::Epp);
  EXPECT_EQ(send(handle, Command::VYX_ONLINE)[Online::answers], 1u);
}

// A configured run of the unit on LPT1 through the VxD: its event chain
// moves the samples into the caller's buffer, and ADC_STOP wakes the
// program waiting on the event ADC_START named.
TEST_F(TremoluxVxdTest, ARunFillsTheCallersBufferAndItsStopSetsTheCallersEvent) {
  constexpr std::uint16_t kLevel1 = 0x2345, kLevel2 = 0x5678;
  namespace bit = drivers::common::acqbit;
  buildMachine();
  writeUnitKey(kParallelUnit, 3);
  parallelUnit().setInputSignal(1, sim::InputSignal{.level = kLevel1});
  parallelUnit().setInputSignal(2, sim::InputSignal{.level = kLevel2});
  ASSERT_EQ(kernel::StartDriver(kVxd), STATUS_SUCCESS);
  const HANDLE handle = openVxd();
  ASSERT_NE(handle, kernel::INVALID_HANDLE_VALUE);

  std::vector<driver_contract::ScanEntry> entries = {{1, 0, 2}, {2, 0, 2}};
  const kernel::ScopedCallerBuffer scan(entries.data(), entries.size() * sizeof entries[0]);
  ASSERT_EQ(send(handle, Command::ADC_CONFIG,
                 CommandRecord::with({{AdcConfig::acqMode, 0},
                                      {AdcConfig::postCount, 2000},
                                      {AdcConfig::periodMs, 1},
                                      {AdcConfig::scanSequence, scan.address()},
                                      {AdcConfig::chanCount, 2}}))
                .errorCode(),
            0u);
  std::vector<std::uint16_t> buffer(4000, 0xDEAD);
  const kernel::ScopedCallerBuffer token(buffer.data(), buffer.size() * sizeof buffer[0]);
  vmm::Win32Event transferEnded(false);
  ASSERT_EQ(send(handle, Command::ADC_ARM).errorCode(), 0u) << driverLog(handle);
  ASSERT_EQ(send(handle, Command::ADC_START,
                 CommandRecord::with({{AdcStart::bufferSamples, 4000},
                                      {AdcStart::buffer, token.address()},
                                      {AdcStart::clientEvent, transferEnded.ring0Handle()}}))
                .errorCode(),
            0u);
  CommandRecord status;
  ASSERT_TRUE(test_support::WaitUntil([&] {
    status = send(handle, Command::ADC_STATUS);
    return (status[AdcStatus::status] & (bit::kAcqArmed | bit::kTransferActive)) == 0;
  })) << driverLog(handle);
  EXPECT_EQ(status.errorCode(), 0u);
  ASSERT_EQ(status[AdcStatus::transferred], 2000u) << driverLog(handle);
  for (std::size_t k = 0; k < 2000; ++k) ASSERT_EQ(buffer[k], k % 2 == 0 ? kLevel1 : kLevel2) << "sample " << k;
  EXPECT_EQ(buffer[2000], 0xDEAD);

  EXPECT_FALSE(transferEnded.isSet()) << "only ADC_STOP sets it";
  EXPECT_EQ(send(handle, Command::ADC_STOP).errorCode(), 0u);
  EXPECT_TRUE(transferEnded.wait(10'000));
}

// Two inputs at known levels, their transfer armed and started into the
// caller's buffer with `event` (0: none) as the client's event.
class TremoluxVxdTransferTest : public TremoluxVxdTest {
 protected:
  static constexpr std::uint16_t kLevel1 = 0x1357, kLevel2 = 0x6420;

  void SetUp() override {
    TremoluxVxdTest::SetUp();
    buildMachine();
    writeUnitKey(kParallelUnit, 3);
    parallelUnit().setInputSignal(1, sim::InputSignal{.level = kLevel1});
    parallelUnit().setInputSignal(2, sim::InputSignal{.level = kLevel2});
    ASSERT_EQ(kernel::StartDriver(kVxd), STATUS_SUCCESS);
    handle_ = openVxd();
    ASSERT_NE(handle_, kernel::INVALID_HANDLE_VALUE);
  }
  void configure(std::uint32_t samples) {
    std::vector<driver_contract::ScanEntry> entries = {{1, 0, 2}, {2, 0, 2}};
    const kernel::ScopedCallerBuffer scan(entries.data(), entries.size() * sizeof entries[0]);
    ASSERT_EQ(send(handle_, Command::ADC_CONFIG,
                   CommandRecord::with({{AdcConfig::acqMode, 0},
                                        {AdcConfig::postCount, samples},
                                        {AdcConfig::periodMs, 1},
                                        {AdcConfig::scanSequence, scan.address()},
                                        {AdcConfig::chanCount, 2}}))
                  .errorCode(),
              0u);
  }
  void start(vmm::Ring0Event event) {
    std::fill(buffer_.begin(), buffer_.end(), 0);
    ASSERT_EQ(send(handle_, Command::ADC_ARM).errorCode(), 0u) << driverLog(handle_);
    ASSERT_EQ(send(handle_, Command::ADC_START,
                   CommandRecord::with({{AdcStart::bufferSamples, static_cast<std::uint32_t>(buffer_.size())},
                                        {AdcStart::buffer, token_.address()},
                                        {AdcStart::clientEvent, event}}))
                  .errorCode(),
              0u);
  }
  // The first `samples` samples alternate between the two levels.
  void expectLevels(std::size_t samples) {
    for (std::size_t k = 0; k < samples; ++k) ASSERT_EQ(buffer_[k], k % 2 == 0 ? kLevel1 : kLevel2) << "sample " << k;
  }

  HANDLE handle_ = kernel::INVALID_HANDLE_VALUE;
  std::vector<std::uint16_t> buffer_ = std::vector<std::uint16_t>(200'000, 0);
  kernel::ScopedCallerBuffer token_{buffer_.data(), buffer_.size() * sizeof(std::uint16_t)};
};

// A transfer stopped while its data still comes: ADC_STOP alone wakes the
// program, through the event its ADC_START named.
TEST_F(TremoluxVxdTransferTest, AStopInTheMiddleOfATransferWakesTheEventItsStartNamed) {
  namespace bit = drivers::common::acqbit;
  configure(1'000'000);  // far more than arrive before the stop
  vmm::Win32Event stopped(false);
  start(stopped.ring0Handle());
  CommandRecord status;
  ASSERT_TRUE(test_support::WaitUntil([&] {
    status = send(handle_, Command::ADC_STATUS);
    return std::atomic_ref<std::uint16_t>(buffer_[99]).load() != 0 || status.errorCode() != 0;
  })) << driverLog(handle_);
  ASSERT_EQ(status.errorCode(), 0u);
  EXPECT_NE(status[AdcStatus::status] & bit::kTransferActive, 0u) << "the data has not ended";
  EXPECT_FALSE(stopped.isSet());
  EXPECT_EQ(send(handle_, Command::ADC_STOP).errorCode(), 0u);
  EXPECT_TRUE(stopped.wait(10'000)) << "the stop set the event ADC_START named";
  expectLevels(100);
}

// A transfer whose ADC_START names no event (handle 0) sets none when it is
// stopped, not the one the transfer before named either.
TEST_F(TremoluxVxdTransferTest, AStopAfterAStartWithHandle0SetsNoEvent) {
  namespace bit = drivers::common::acqbit;
  constexpr std::uint32_t kSamples = 2000;
  configure(kSamples);
  vmm::Win32Event earlier(false);
  for (const vmm::Ring0Event event : {earlier.ring0Handle(), vmm::Ring0Event{0}}) {
    start(event);
    CommandRecord status;
    ASSERT_TRUE(test_support::WaitUntil([&] {
      status = send(handle_, Command::ADC_STATUS);
      return (status[AdcStatus::status] & (bit::kAcqArmed | bit::kTransferActive)) == 0;
    })) << driverLog(handle_);
    ASSERT_EQ(status[AdcStatus::transferred], kSamples) << "event " << event;
    expectLevels(kSamples);
    EXPECT_EQ(send(handle_, Command::ADC_STOP).errorCode(), 0u);
    if (event != 0) {
      EXPECT_TRUE(earlier.wait(10'000)) << "its own stop sets the earlier transfer's event";
    }
  }
  // Priority events run in the order they were asked for: once this one has
  // run, whatever the last stop asked for has run too.
  const auto marker = std::make_shared<std::atomic<bool>>(false);
  vmm::CallPriorityVmEvent(vmm::kHighPriorityDeviceBoost, vmm::SystemVmHandle(), [marker] { *marker = true; });
  ASSERT_TRUE(test_support::WaitUntil([&] { return marker->load(); }));
  EXPECT_FALSE(earlier.isSet());
}

TEST_F(TremoluxVxdTest, WithNoUnitTheLoadFailsAndThePortIsFree) {
  buildMachine();
  writeUnitKey(kParallelUnit, 3);
  parallelUnit().setFault(sim::TremoluxFault::Unplugged, true);
  const std::size_t mutexesBefore = vmm::LiveMutexCount();
  EXPECT_EQ(kernel::StartDriver(kVxd), STATUS_DRIVER_UNABLE_TO_LOAD);
  EXPECT_FALSE(kernel::IsDriverRunning(kVxd));
  EXPECT_EQ(openVxd(), kernel::INVALID_HANDLE_VALUE);
  EXPECT_TRUE(portFree());
  EXPECT_EQ(vmm::LiveMutexCount(), mutexesBefore) << "the failed load left no VMM mutex";
}

// The unit's status block and its link lock are the manager's mutexes from
// the load to the unload, and the EPP link's pauses are the manager's waits.
TEST_F(TremoluxVxdTest, TheStatusBlockAndTheLinkHoldVmmMutexesFromLoadToUnload) {
  namespace bit = drivers::common::acqbit;
  buildMachine();
  writeUnitKey(kParallelUnit, 3);
  const std::size_t mutexesBefore = vmm::LiveMutexCount();
  const std::uint64_t waitsBefore = vmm::WaitServiceCalls().calls;
  ASSERT_EQ(kernel::StartDriver(kVxd), STATUS_SUCCESS);
  EXPECT_EQ(vmm::LiveMutexCount(), mutexesBefore + 2);
  EXPECT_GT(vmm::WaitServiceCalls().calls, waitsBefore);
  const HANDLE handle = openVxd();
  ASSERT_NE(handle, kernel::INVALID_HANDLE_VALUE);
  EXPECT_EQ(send(handle, Command::VYX_ONLINE)[Online::answers], 1u);
  const CommandRecord status = send(handle, Command::ADC_STATUS);
  EXPECT_EQ(status.errorCode(), 0u);
  EXPECT_EQ(status[AdcStatus::status] & bit::kAcqArmed, 0u);

  rig_.close(handle);
  ASSERT_EQ(kernel::StopDriver(kVxd), STATUS_SUCCESS);
  EXPECT_EQ(vmm::LiveMutexCount(), mutexesBefore) << "the unload destroyed both";
}

// A request's log lines print processor 0 and, in place of an interrupt
// level, the requesting thread's priority; the expansion bus's two resets at
// the unload settle 0.2 s each through the manager's wait service.
TEST_F(TremoluxVxdTest, LogLinesPrintTheThreadsPriorityAndTheUnloadsBusResetsAreTheManagersWaits) {
  constexpr std::uint32_t kCommandDispatchLog = 0x10080;
  constexpr KPRIORITY kPriority = 11;
  buildMachine();
  writeUnitKey(kParallelUnit, 3, kLogFlags | kCommandDispatchLog);
  ASSERT_EQ(kernel::StartDriver(kVxd), STATUS_SUCCESS);
  const HANDLE handle = openVxd();
  ASSERT_NE(handle, kernel::INVALID_HANDLE_VALUE);
  const KPRIORITY normal = KeSetPriorityThread(KeGetCurrentThread(), kPriority);
  EXPECT_EQ(send(handle, Command::VYX_ONLINE)[Online::answers], 1u);
  KeSetPriorityThread(KeGetCurrentThread(), normal);
  const std::string log = driverLog(handle);
  EXPECT_NE(log.find("io(p0,i11): VYX_ONLINE"), std::string::npos) << log;
  EXPECT_NE(log.find("   io(p0,i11): done"), std::string::npos) << log;
  rig_.close(handle);

  const std::uint64_t settlesBefore = vmm::WaitServiceCallsOf(200'000);
  ASSERT_EQ(kernel::StopDriver(kVxd), STATUS_SUCCESS);
  EXPECT_EQ(vmm::WaitServiceCallsOf(200'000) - settlesBefore, 2u);
}

}  // namespace
}  // namespace tremolux_host_test
