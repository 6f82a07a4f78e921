#include <gtest/gtest.h>

#include <chrono>

#include "child_process.h"
#include "driver_contract/command_views.h"
#include "kernel/caller_buffers.h"
#include "kernel/file_lock.h"
#include "kernel/service.h"
#include "kernel/unicode_string.h"
#include "sim/system_parallel_driver.h"
#include "test_family.h"
#include "testing/host_clock.h"
#include "testing/wait_until.h"
#include "unit_shell_fixture.h"

namespace drivers::common::testing {

using driver_contract::Command;
using driver_contract::commandCode;
using driver_contract::CommandRecord;
using driver_contract::kParameterWord;
using driver_contract::kRecordBytes;
using namespace driver_contract::record_views;

namespace {

using UnitShell = UnitShellTest;
using test_support::WaitUntil;

constexpr UnitKey kParallelUnit{0, 1, 0};

class ClientHandle {
 public:
  explicit ClientHandle(HANDLE handle) : handle_(handle) {}
  ~ClientHandle() { close(); }
  ClientHandle(const ClientHandle&) = delete;
  ClientHandle& operator=(const ClientHandle&) = delete;
  HANDLE get() const { return handle_; }
  bool valid() const { return handle_ != kernel::INVALID_HANDLE_VALUE; }
  void close() {
    if (valid()) kernel::CloseHandle(handle_);
    handle_ = kernel::INVALID_HANDLE_VALUE;
  }

 private:
  HANDLE handle_;
};

// --- Driver entry ------------------------------------------------------

TEST_F(UnitShell, EntryCreatesParallelAndNetworkUnitsButNoneForOtherProtocols) {
  writeUnitKey({0, 1, 0});
  writeUnitKey({1, 8, 0});
  writeUnitKey({2, 7, 0});
  ASSERT_EQ(startUnitDriver(), STATUS_SUCCESS);

  for (const std::uint32_t unit : {0u, 2u}) {
    EXPECT_EQ(openDevice(unit), STATUS_SUCCESS) << unit;
    closeDevice();
    ClientHandle client(openClient(unit));
    EXPECT_TRUE(client.valid()) << unit;
  }
  EXPECT_EQ(openDevice(1), STATUS_OBJECT_NAME_NOT_FOUND);
  ClientHandle none(openClient(1));
  EXPECT_FALSE(none.valid());
  EXPECT_EQ(kernel::GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST_F(UnitShell, EntryFailsWhenNoKeyNamesAUsableUnit) {
  const std::vector<std::vector<UnitKey>> cases = {
      {{0, 8, 0}, {5, 8, 0}},
      {{0, 0, 0}},
      {{3, 7, std::nullopt}},  // a network unit needs BasePortAddress too
      {{0, 1, 4}},             // no parallel port 4
      {},
  };
  for (const auto& keys : cases) {
    for (const UnitKey& key : keys) writeUnitKey(key);
    EXPECT_EQ(startUnitDriver(), STATUS_NO_SUCH_DEVICE);
    EXPECT_FALSE(kernel::IsDriverRunning(kTestUnitService));
    for (const UnitKey& key : keys) {
      setDword(key.unit, "Protocol", 0);
    }
  }
}

TEST_F(UnitShell, UnloadRemovesDevicesAndLinks) {
  writeUnitKey(kParallelUnit);
  ASSERT_EQ(startUnitDriver(), STATUS_SUCCESS);
  ASSERT_EQ(kernel::StopDriver(kTestUnitService), STATUS_SUCCESS);
  EXPECT_EQ(openDevice(0), STATUS_OBJECT_NAME_NOT_FOUND);
  ClientHandle client(openClient(0));
  EXPECT_FALSE(client.valid());
  // And it comes back as it was.
  ASSERT_EQ(startUnitDriver(), STATUS_SUCCESS);
  EXPECT_EQ(openDevice(0), STATUS_SUCCESS);
}

// --- Open and close ----------------------------------------------------

TEST_F(UnitShell, OneOpenerAtATimeAndAReopenStartsFromAClearedContext) {
  writeUnitKey({0, 1, 0, 0});
  ASSERT_EQ(startUnitDriver(), STATUS_SUCCESS);
  ClientHandle first(openClient(0));
  ASSERT_TRUE(first.valid());
  EXPECT_TRUE(ports().holds(0));

  EXPECT_EQ(openDevice(0), STATUS_DEVICE_ALREADY_ATTACHED);
  ClientHandle second(openClient(0));
  EXPECT_FALSE(second.valid());
  EXPECT_EQ(kernel::GetLastError(), RtlNtStatusToDosError(STATUS_DEVICE_ALREADY_ATTACHED));

  send(first.get(), Command::ADC_ARM);
  send(first.get(), Command::REG_READ);
  EXPECT_EQ(send(first.get(), Command::REG_READ).record[RegisterAccess::value], 2u);
  first.close();
  EXPECT_EQ(testEngineKnobs().uninits, 1);
  EXPECT_FALSE(ports().holds(0));

  ClientHandle again(openClient(0));
  ASSERT_TRUE(again.valid());
  EXPECT_EQ(send(again.get(), Command::REG_READ).record[RegisterAccess::value], 0u);  // a fresh engine part
  EXPECT_EQ(send(again.get(), Command::ADC_STATUS).record[AdcStatus::status], 0u);    // status words cleared
}

TEST_F(UnitShell, AChangedFlagsValueTakesEffectAtTheNextOpen) {
  writeUnitKey({0, 1, 0, 0x10});
  ASSERT_EQ(startUnitDriver(), STATUS_SUCCESS);
  ClientHandle first(openClient(0));
  ASSERT_TRUE(first.valid());
  setDword(0, "Flags", 0x20);
  EXPECT_EQ(send(first.get(), Command::REG_READ).record[RegisterAccess::space], 0x10u);
  first.close();
  ClientHandle second(openClient(0));
  ASSERT_TRUE(second.valid());
  EXPECT_EQ(send(second.get(), Command::REG_READ).record[RegisterAccess::space], 0x20u);
}

TEST_F(UnitShell, AnOpenWhosePortAnotherProcessHoldsFailsAfterTheAllocationTimeOut) {
  writeUnitKey(kParallelUnit);
  ASSERT_EQ(startUnitDriver(), STATUS_SUCCESS);
  sim::testing::ChildProcess holder([this](sim::testing::ChildProcess& parent) {
    sim::ParallelPortDriver ports({&rig_.machine().parallelPort(0)}, rig_.lockFolder());
    if (!ports.tryAllocate(0)) return 1;
    parent.send('H');
    return parent.receive() == 'F' ? 0 : 2;  // frees the port as it ends
  });
  ASSERT_TRUE(holder.started());
  ASSERT_EQ(holder.receive(), 'H');

  const test_support::HostStopwatch waited;
  EXPECT_EQ(openDevice(0), STATUS_CANCELLED);  // the port driver's answer to the cancelled allocation
  EXPECT_GE(waited.elapsed(), std::chrono::milliseconds(1000));
  EXPECT_EQ(testEngineKnobs().inits, 0);
  EXPECT_EQ(ports().numberOfWaiters(0), 0u) << "no allocation left waiting to take the port later";

  holder.send('F');
  ASSERT_EQ(holder.wait(), 0);
  EXPECT_EQ(openDevice(0), STATUS_SUCCESS);
  EXPECT_TRUE(ports().holds(0));
}

TEST_F(UnitShell, AnOpenWhileAnotherProcessHoldsTheUnitIsRefused) {
  writeUnitKey(kParallelUnit);
  ASSERT_EQ(startUnitDriver(), STATUS_SUCCESS);
  kernel::CrossProcessLock elsewhere("unit-TRMLUX0");
  ASSERT_TRUE(elsewhere.TryAcquire(std::chrono::milliseconds(0)));
  EXPECT_EQ(openDevice(0), STATUS_DEVICE_ALREADY_ATTACHED);
  elsewhere.Release();
  EXPECT_EQ(openDevice(0), STATUS_SUCCESS);
}

TEST_F(UnitShell, AUnitThatDoesNotComeUpFailsTheOpenAndFreesThePort) {
  writeUnitKey(kParallelUnit);
  ASSERT_EQ(startUnitDriver(), STATUS_SUCCESS);
  testEngineKnobs().initSucceeds = false;
  EXPECT_EQ(openDevice(0), STATUS_DEVICE_OFF_LINE);
  EXPECT_FALSE(ports().holds(0));
  testEngineKnobs().initSucceeds = true;
  EXPECT_EQ(openDevice(0), STATUS_SUCCESS);
  EXPECT_TRUE(ports().holds(0));
}

TEST_F(UnitShell, ANetworkUnitNeedsNoPortAndAParallelOpenOfItIsRefused) {
  writeUnitKey({2, 7, 0});
  ASSERT_EQ(startUnitDriver(), STATUS_SUCCESS);
  EXPECT_EQ(openDevice(2), STATUS_SUCCESS);
  EXPECT_FALSE(ports().holds(0));
  closeDevice();
  setDword(2, "Protocol", 3);
  EXPECT_EQ(openDevice(2), STATUS_DEVICE_CONFIGURATION_ERROR);
}

TEST_F(UnitShell, ThePortDriverCannotStopUnderAUnitDriverThatUsesItsPort) {
  writeUnitKey(kParallelUnit);
  ASSERT_EQ(startUnitDriver(), STATUS_SUCCESS);
  EXPECT_EQ(kernel::StopDriver(sim::kSystemParallelService), STATUS_DEVICE_BUSY);
  ASSERT_EQ(kernel::StopDriver(kTestUnitService), STATUS_SUCCESS);
  EXPECT_EQ(kernel::StopDriver(sim::kSystemParallelService), STATUS_SUCCESS);
}

TEST_F(UnitShell, TheDriverCannotStopWhileAUnitIsOpen) {
  writeUnitKey(kParallelUnit);
  ASSERT_EQ(startUnitDriver(), STATUS_SUCCESS);
  ASSERT_EQ(openDevice(0), STATUS_SUCCESS);
  EXPECT_EQ(kernel::StopDriver(kTestUnitService), STATUS_DEVICE_BUSY);
  closeDevice();
  EXPECT_EQ(kernel::StopDriver(kTestUnitService), STATUS_SUCCESS);
}

// --- Command requests ----------------------------------------------------

class UnitShellRequests : public UnitShellTest {
 protected:
  void SetUp() override {
    UnitShellTest::SetUp();
    writeUnitKey(kParallelUnit);
    ASSERT_EQ(startUnitDriver(), STATUS_SUCCESS);
    handle_ = openClient(0);
    ASSERT_NE(handle_, kernel::INVALID_HANDLE_VALUE);
  }
  void TearDown() override {
    if (handle_ != kernel::INVALID_HANDLE_VALUE) kernel::CloseHandle(handle_);
    UnitShellTest::TearDown();
  }
  HANDLE handle_ = kernel::INVALID_HANDLE_VALUE;
};

TEST_F(UnitShellRequests, RefusedRecordsStillCompleteWithSuccessAndTheWholeRecord) {
  struct Case {
    const char* what;
    std::uint32_t code;
    std::uint32_t word1;
    std::uint32_t errorCode;
  };
  const Case cases[] = {
      {"past the last command", 0x500024A8, 0, 67},
      {"between two commands", 0x50002402, 0, 67},
      {"below the first command", 0x500023FC, 0, 67},
      {"a command the engine does not serve", commandCode(Command::SET_OPTION), 0, 67},
      {"an engine error", commandCode(Command::REG_READ), 200, 4},
      {"success", commandCode(Command::REG_READ), 1, 0},
  };
  for (const Case& c : cases) {
    CommandRecord record;
    record.errorCode() = 0x55;  // the driver clears it as it takes the request
    record[kParameterWord] = c.word1;
    record.word.back() = 0xABCD;
    const auto reply = send(handle_, c.code, record);
    EXPECT_TRUE(reply.ok) << c.what;
    EXPECT_EQ(reply.returned, kRecordBytes) << c.what;
    EXPECT_EQ(reply.record.errorCode(), c.errorCode) << c.what;
    EXPECT_EQ(reply.record.word.back(), 0xABCDu) << c.what;  // words not named come back as they went
  }
}

TEST_F(UnitShellRequests, ABufferShorterThanARecordFailsTheRequestAndIsNotRead) {
  struct Case {
    DWORD in;
    DWORD out;
  };
  for (const Case c : {Case{100, 104}, Case{104, 100}, Case{0, 104}, Case{104, 0}}) {
    const auto reply = send(handle_, commandCode(Command::REG_READ), {}, c.in, c.out);
    EXPECT_FALSE(reply.ok) << c.in << "/" << c.out;
    EXPECT_EQ(reply.error, RtlNtStatusToDosError(STATUS_INVALID_PARAMETER)) << c.in << "/" << c.out;
    EXPECT_EQ(reply.returned, 0u);
  }
  EXPECT_EQ(send(handle_, Command::REG_READ).record[RegisterAccess::value], 0u);  // no command ran
}

TEST_F(UnitShellRequests, DebugLogReadsTheRingInPiecesAndEmptiesIt) {
  CommandRecord setUp;
  setUp[DebugLogRequest::flags] = 0x1 | 0x4;  // mask 0x10080 and an empty ring
  setUp[DebugLogRequest::newMask] = 0x10080;
  ASSERT_EQ(send(handle_, Command::DEBUG_LOG, setUp).record[DebugLogRequest::unread], 0u);
  // The test engine logs "io: <name>" for every command, DEBUG_LOG as
  // "io: Unknown" (11 bytes), before the command runs.
  send(handle_, Command::ADC_CONFIG);  // "io: ADC_CONFIG", 14 bytes

  std::array<char, 10> buffer{};
  const kernel::ScopedCallerBuffer registered(buffer.data(), buffer.size());
  CommandRecord read;
  read[DebugLogRequest::flags] = 0x2;
  read[DebugLogRequest::bufferSize] = 10;
  read[DebugLogRequest::buffer] = registered.address();
  auto reply = send(handle_, Command::DEBUG_LOG, read);  // 25 unread as it runs
  EXPECT_EQ(reply.record.errorCode(), 0u);
  EXPECT_EQ(reply.record[DebugLogRequest::copied], 10u);
  EXPECT_EQ(reply.record[DebugLogRequest::unread], 15u);
  EXPECT_EQ(std::string(buffer.data(), 10), "io: ADC_CO");

  reply = send(handle_, Command::DEBUG_LOG, read);  // 15 + 11 unread
  EXPECT_EQ(reply.record[DebugLogRequest::unread], 16u);
  EXPECT_EQ(std::string(buffer.data(), 10), "NFIGio: Un");

  read[DebugLogRequest::flags] = 0x2 | 0x4;
  reply = send(handle_, Command::DEBUG_LOG, read);
  EXPECT_EQ(reply.record[DebugLogRequest::copied], 10u);
  EXPECT_EQ(std::string(buffer.data(), 10), "knownio: U");
  EXPECT_EQ(reply.record[DebugLogRequest::unread], 0u);
}

TEST_F(UnitShellRequests, ARecordNamingAnUnknownTokenOrASpanPastItsBufferGets48AndWritesNothing) {
  std::array<char, 32> buffer;
  buffer.fill('#');
  const kernel::ScopedCallerBuffer registered(buffer.data(), 16);
  for (const auto& [token, size] : {std::pair{registered.address() + 0x200000u, 8u},
                                    std::pair{registered.address(), 17u}, std::pair{registered.address() + 12, 8u}}) {
    CommandRecord read;
    read[DebugLogRequest::flags] = 0x2;
    read[DebugLogRequest::bufferSize] = size;
    read[DebugLogRequest::buffer] = token;
    const auto reply = send(handle_, Command::DEBUG_LOG, read);
    EXPECT_TRUE(reply.ok);
    EXPECT_EQ(reply.record.errorCode(), 48u);
    EXPECT_EQ(reply.record[DebugLogRequest::copied], 0u);
  }
  EXPECT_EQ(std::string(buffer.data(), buffer.size()), std::string(32, '#'));
}

// --- Event task through the engine ---------------------------------------

TEST_F(UnitShellRequests, ArmingWithoutATransferRunsNoStepAndStartingRunsThem) {
  send(handle_, Command::ADC_ARM);
  auto status = send(handle_, Command::ADC_STATUS).record;
  EXPECT_EQ(status[AdcStatus::status], 0x8u | 0x1u);
  EXPECT_EQ(status[AdcStatus::transferred], 0u);
  EXPECT_EQ(testEngineKnobs().stepsRun, 0);

  send(handle_, Command::ADC_START);
  EXPECT_TRUE(WaitUntil([&] { return send(handle_, Command::ADC_STATUS).record[AdcStatus::transferred] >= 3; }));
  send(handle_, Command::ADC_STOP);
  const int steps = testEngineKnobs().stepsRun;
  EXPECT_EQ(send(handle_, Command::ADC_STATUS).record[AdcStatus::status], 0u);
  EXPECT_EQ(testEngineKnobs().stepsRun, steps);
}

TEST_F(UnitShellRequests, AnAcquisitionErrorIsReportedOnce) {
  CommandRecord fault;
  fault[VyxTest::test] = 21;
  send(handle_, Command::VYX_TEST, fault);
  EXPECT_EQ(send(handle_, Command::ADC_STATUS).record.errorCode(), 21u);
  EXPECT_EQ(send(handle_, Command::ADC_STATUS).record.errorCode(), 0u);
}

TEST_F(UnitShellRequests, ClosingWhileStepsRunEndsTheTaskBeforeTheUnitIsCleared) {
  send(handle_, Command::ADC_ARM);
  send(handle_, Command::ADC_START);
  ASSERT_TRUE(WaitUntil([&] { return testEngineKnobs().stepsRun >= 2; }));
  kernel::CloseHandle(handle_);
  handle_ = kernel::INVALID_HANDLE_VALUE;
  const int steps = testEngineKnobs().stepsRun;
  EXPECT_EQ(testEngineKnobs().uninits, 1);
  handle_ = openClient(0);
  ASSERT_NE(handle_, kernel::INVALID_HANDLE_VALUE);
  EXPECT_EQ(testEngineKnobs().stepsRun, steps);
}

}  // namespace
}  // namespace drivers::common::testing
