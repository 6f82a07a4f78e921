// The 9x builds as the host loads them: the finder VYXSEEK lists the boards
// while it is loaded, and each board VxD serves the board listed under its
// own digit, with nothing of the engine linked here.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "driver_contract/scan_entry.h"
#include "driver_tests/command_client.h"
#include "kernel/bus.h"
#include "kernel/caller_buffers.h"
#include "kernel/os_family.h"
#include "kernel/service.h"
#include "registry/win32_registry.h"
#include "sim/ostrane2000.h"
#include "testing/driver_machine.h"
#include "testing/wait_until.h"
#include "vmm/sync.h"

namespace {

using driver_contract::Command;
using namespace driver_contract::record_views;

constexpr char kListPath[] = "SYSTEM\\CurrentControlSet\\Services\\Vorq_Present_Devices\\Ostrne2K";

std::optional<DWORD> listedDword(int index, const char* name) {
  HKEY key = nullptr;
  const std::string path = kListPath + std::to_string(index);
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return std::nullopt;
  DWORD value = 0;
  DWORD size = sizeof value;
  const LONG result = RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size);
  RegCloseKey(key);
  return result == ERROR_SUCCESS ? std::optional<DWORD>(value) : std::nullopt;
}

HANDLE openVxd(const std::string& name) {
  const std::string path = "\\\\.\\" + name;
  return kernel::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, kernel::OPEN_EXISTING,
                             kernel::FILE_ATTRIBUTE_NORMAL, nullptr);
}

class BoardVxdTest : public ::testing::Test {
 protected:
  // The boards plug into the bare bus of a machine with nothing installed.
  void SetUp() override {
    kernel::SetOsFamily(kernel::OsFamily::Windows9x);
    ASSERT_EQ(rig_.install(sim::MachineDescription{}), "");
  }
  // The rig stops the VxDs still loaded.
  void TearDown() override {
    EXPECT_EQ(rig_.stop(), std::vector<std::string>{});
    boards_.clear();
    kernel::SetOsFamily(kernel::OsFamily::WindowsNT);
  }
  void plug(std::uint8_t device, std::uint32_t serial) {
    sim::Ostrane2000Config config;
    config.address = {0, device, 0};
    config.serialNumber = serial;
    boards_.push_back(std::make_unique<sim::Ostrane2000Board>(rig_.machine().bus(), config));
  }

  test_support::DriverMachine rig_{"pci-vxd-test"};
  std::vector<std::unique_ptr<sim::Ostrane2000Board>> boards_;
};

TEST_F(BoardVxdTest, TheFinderListsEveryBoardAndEachDigitServesItsOwn) {
  constexpr std::array<std::uint8_t, 3> kSlots{5, 6, 9};
  for (int i = 0; i < 3; ++i) plug(kSlots[i], 20001 + i);
  ASSERT_EQ(kernel::StartDriver("VYXSEEK"), STATUS_SUCCESS);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(listedDword(i, "Location"), DWORD{kSlots[i]}) << i;
    EXPECT_EQ(listedDword(i, "SerialNumber"), DWORD(20001 + i)) << i;
    EXPECT_EQ(listedDword(i, "Protocol"), DWORD{400}) << i;
    EXPECT_EQ(listedDword(i, "DeviceType"), DWORD{17}) << i;
  }

  // VYX2K2 serves the board listed under 2: its test 0 answers that Location.
  ASSERT_EQ(kernel::StartDriver("VYX2K2"), STATUS_SUCCESS);
  const HANDLE handle = openVxd("VYX2K2");
  ASSERT_NE(handle, kernel::INVALID_HANDLE_VALUE);
  const auto test =
      driver_tests::SendCommand(handle, Command::VYX_TEST, driver_contract::CommandRecord::with({{VyxTest::test, 0}}));
  EXPECT_EQ(test.errorCode(), 0u);
  EXPECT_EQ(test[VyxTest::result], 9u);
  // Nothing signals a status change in the VxD: the request answers at once.
  const auto change = driver_tests::SendCommand(
      handle, Command::ADC_STATUS_CHG, driver_contract::CommandRecord::with({{AdcStatusChange::timeoutMs, 60000}}));
  EXPECT_EQ(change.errorCode(), 0u);
  EXPECT_TRUE(kernel::CloseHandle(handle));

  // The list outlives the finder: another process's board VxDs and library
  // still read it.
  EXPECT_EQ(kernel::StopDriver("VYXSEEK"), STATUS_SUCCESS);
  EXPECT_EQ(listedDword(2, "Location"), 9u);
}

TEST_F(BoardVxdTest, WithoutTheFindersListTheBoardVxdLooksAtBusZeroSlotZeroAndFailsToLoad) {
  plug(5, 20001);
  EXPECT_EQ(kernel::StartDriver("VYX2K0"), STATUS_DRIVER_UNABLE_TO_LOAD);
  EXPECT_FALSE(kernel::IsDriverRunning("VYX2K0"));
  EXPECT_EQ(openVxd("VYX2K0"), kernel::INVALID_HANDLE_VALUE);
}

TEST_F(BoardVxdTest, ARequestShorterThanARecordIsRefusedUntouched) {
  plug(5, 20001);
  ASSERT_EQ(kernel::StartDriver("VYXSEEK"), STATUS_SUCCESS);
  ASSERT_EQ(kernel::StartDriver("VYX2K0"), STATUS_SUCCESS);
  const HANDLE handle = openVxd("VYX2K0");
  ASSERT_NE(handle, kernel::INVALID_HANDLE_VALUE);
  std::array<std::uint32_t, 4> shortRecord{0xAAAAAAAA, 0xBBBBBBBB, 0xCCCCCCCC, 0xDDDDDDDD};
  const auto saved = shortRecord;
  DWORD returned = 0;
  EXPECT_FALSE(kernel::DeviceIoControl(handle, driver_contract::commandCode(Command::VYX_ONLINE), shortRecord.data(),
                                       sizeof shortRecord, shortRecord.data(), sizeof shortRecord, &returned, nullptr));
  EXPECT_EQ(shortRecord, saved);
  EXPECT_TRUE(kernel::CloseHandle(handle));
}

// The two engines' VMM mutexes of a loaded VYX2K0, acquisition first: they
// are made in that order at the load.
struct EngineMutexes {
  vmm::MutexHandle acquisition = nullptr;
  vmm::MutexHandle output = nullptr;
};

class BoardVxdEngineTest : public BoardVxdTest {
 protected:
  void SetUp() override {
    BoardVxdTest::SetUp();
    plug(5, 20001);
    ASSERT_EQ(kernel::StartDriver("VYXSEEK"), STATUS_SUCCESS);
    const std::vector<vmm::MutexHandle> before = vmm::LiveMutexes();
    ASSERT_EQ(kernel::StartDriver("VYX2K0"), STATUS_SUCCESS);
    std::vector<vmm::MutexHandle> made;
    for (const vmm::MutexHandle mutex : vmm::LiveMutexes()) {
      if (std::find(before.begin(), before.end(), mutex) == before.end()) made.push_back(mutex);
    }
    ASSERT_EQ(made.size(), 2u) << "one per engine";
    engines_ = {made[0], made[1]};
    handle_ = openVxd("VYX2K0");
    ASSERT_NE(handle_, kernel::INVALID_HANDLE_VALUE);
  }
  void TearDown() override {
    if (handle_ != nullptr && handle_ != kernel::INVALID_HANDLE_VALUE) kernel::CloseHandle(handle_);
    BoardVxdTest::TearDown();
  }
  // ADC_CONFIG of channels 3 and 1, immediate start, stop after `scans`
  // scans 100 us apart, then ADC_ARM.
  void configureAndArm(std::uint32_t scans) {
    entries_ = {{3, 1, kBipolar}, {1, 1, kBipolar}, {}};  // a spare entry past the last
    const kernel::ScopedCallerBuffer list(entries_.data(), entries_.size() * sizeof(driver_contract::ScanEntry));
    const auto config =
        driver_tests::SendCommand(handle_, Command::ADC_CONFIG,
                                  driver_contract::CommandRecord::with({{AdcConfig::postCount, 2 * scans},
                                                                        {AdcConfig::periodMs, 0},
                                                                        {AdcConfig::periodNs, 100'000},
                                                                        {AdcConfig::scanSequence, list.address()},
                                                                        {AdcConfig::chanCount, 2}}));
    ASSERT_EQ(config.errorCode(), 0u);
    ASSERT_EQ(driver_tests::SendCommand(handle_, Command::ADC_ARM).errorCode(), 0u);
  }
  void start(const kernel::ScopedCallerBuffer& buffer, std::uint32_t samples) {
    const auto reply =
        driver_tests::SendCommand(handle_, Command::ADC_START,
                                  driver_contract::CommandRecord::with(
                                      {{AdcStart::bufferSamples, samples}, {AdcStart::buffer, buffer.address()}}));
    ASSERT_EQ(reply.errorCode(), 0u);
  }
  // ADC_STATUS until the acquisition is no longer active; the samples moved.
  std::uint32_t waitInactive() {
    driver_contract::CommandRecord status;
    const bool ended = test_support::WaitUntil([&] {
      status = driver_tests::SendCommand(handle_, Command::ADC_STATUS);
      return (status[AdcStatus::status] & 1) == 0 || status.errorCode() != 0;
    });
    EXPECT_TRUE(ended) << "acquisition still active";
    EXPECT_EQ(status.errorCode(), 0u);
    return status[AdcStatus::transferred];
  }
  static void expectLevels(const std::vector<std::uint16_t>& samples, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
      ASSERT_EQ(samples[i], sim::defaultInputLevel(i % 2 == 0 ? 3 : 1)) << i;
    }
  }

  static constexpr std::uint32_t kBipolar = 2;
  EngineMutexes engines_;
  HANDLE handle_ = nullptr;
  std::vector<driver_contract::ScanEntry> entries_;
};

TEST_F(BoardVxdTest, EachEngineHoldsAVmmMutexFromTheLoadToTheUnloadAndAFailedLoadLeavesNone) {
  plug(5, 20001);
  const std::size_t before = vmm::LiveMutexCount();
  EXPECT_EQ(kernel::StartDriver("VYX2K0"), STATUS_DRIVER_UNABLE_TO_LOAD) << "no list, no board";
  EXPECT_EQ(vmm::LiveMutexCount(), before);
  ASSERT_EQ(kernel::StartDriver("VYXSEEK"), STATUS_SUCCESS);
  const std::size_t listed = vmm::LiveMutexCount();
  ASSERT_EQ(kernel::StartDriver("VYX2K0"), STATUS_SUCCESS);
  EXPECT_EQ(vmm::LiveMutexCount(), listed + 2);
  ASSERT_EQ(kernel::StopDriver("VYX2K0"), STATUS_SUCCESS);
  EXPECT_EQ(vmm::LiveMutexCount(), listed) << "the unload destroyed both";
}

// A request waits for its own engine's mutex only: the other engine's
// requests go on meanwhile.
TEST_F(BoardVxdEngineTest, EachEnginesMutexHoldsOffOnlyThatEnginesRequests) {
  struct Case {
    const char* engine;
    vmm::MutexHandle EngineMutexes::*mutex;
    Command heldOff;
    Command goesOn;
  };
  const Case cases[] = {{"acquisition", &EngineMutexes::acquisition, Command::ADC_STATUS, Command::DAC_STATUS},
                        {"output", &EngineMutexes::output, Command::DAC_STATUS, Command::ADC_STATUS}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.engine);
    const vmm::MutexHandle mutex = engines_.*c.mutex;
    vmm::EnterMutex(mutex, vmm::kMutexNoProcessEvents);
    std::atomic<bool> answered{false};
    std::uint32_t heldOffError = 0xFFFF;
    std::thread request([&] {
      heldOffError = driver_tests::SendCommand(handle_, c.heldOff).errorCode();
      answered = true;
    });
    EXPECT_TRUE(test_support::WaitUntil([&] { return vmm::MutexWaiters(mutex) == 1; }));
    EXPECT_EQ(driver_tests::SendCommand(handle_, c.goesOn).errorCode(), 0u);
    EXPECT_FALSE(answered) << "still held off";
    EXPECT_TRUE(vmm::LeaveMutex(mutex));
    request.join();
    EXPECT_EQ(heldOffError, 0u);
  }
}

// The acquisition's step runs in a global event beside the requests, so it
// takes its engine's mutex too: it waits while the acquisition's mutex is
// held, never for the output's, and the run ends with every scan at its
// level either way.
TEST_F(BoardVxdEngineTest, TheAcquisitionStepWaitsForItsOwnMutexOnly) {
  struct Case {
    const char* held;
    vmm::MutexHandle EngineMutexes::*mutex;
    bool stepWaits;
  };
  const Case cases[] = {{"output", &EngineMutexes::output, false},
                        {"acquisition", &EngineMutexes::acquisition, true}};
  constexpr std::uint32_t kScans = 1000;  // 100 ms of scans: steps come every 5 ms meanwhile
  for (const Case& c : cases) {
    SCOPED_TRACE(c.held);
    std::vector<std::uint16_t> samples(2 * kScans + 2, 0xDEAD);
    const kernel::ScopedCallerBuffer buffer(samples.data(), samples.size() * 2);
    ASSERT_NO_FATAL_FAILURE(configureAndArm(kScans));
    const vmm::MutexHandle mutex = engines_.*c.mutex;
    vmm::EnterMutex(mutex, vmm::kMutexNoProcessEvents);
    if (c.stepWaits) {
      // Nobody but the chain's step asks for it now.
      EXPECT_TRUE(test_support::WaitUntil([&] { return vmm::MutexWaiters(mutex) == 1; }));
      EXPECT_TRUE(vmm::LeaveMutex(mutex));
      start(buffer, static_cast<std::uint32_t>(samples.size()));
      EXPECT_EQ(waitInactive(), 2 * kScans);
    } else {
      start(buffer, static_cast<std::uint32_t>(samples.size()));
      EXPECT_EQ(waitInactive(), 2 * kScans) << "the run ended while the output's mutex was held";
      EXPECT_EQ(vmm::MutexWaiters(mutex), 0u);
      EXPECT_TRUE(vmm::LeaveMutex(mutex));
    }
    expectLevels(samples, 2 * kScans);
    EXPECT_EQ(samples[2 * kScans], 0xDEAD);
  }
}

}  // namespace
