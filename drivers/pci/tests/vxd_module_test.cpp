// The 9x builds as the host loads them: the finder VYXSEEK lists the boards
// while it is loaded, and each board VxD serves the board listed under its
// own digit, with nothing of the engine linked here.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "driver_tests/command_client.h"
#include "kernel/bus.h"
#include "kernel/os_family.h"
#include "kernel/service.h"
#include "registry/win32_registry.h"
#include "sim/ostrane2000.h"
#include "testing/temp_registry.h"

namespace {

using drivers::common::Command;
using namespace drivers::common::record_views;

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
  void SetUp() override {
    setenv("XDG_RUNTIME_DIR", temp_.folder().path().c_str(), 1);
    kernel::SetOsFamily(kernel::OsFamily::Windows9x);
    kernel::SetBus(&bus_);
  }
  void TearDown() override {
    for (const char* name : {"VYX2K0", "VYX2K1", "VYX2K2", "VYX2K3", "VYXSEEK"}) {
      if (kernel::IsDriverRunning(name)) {
        EXPECT_EQ(kernel::StopDriver(name), STATUS_SUCCESS) << name;
      }
    }
    boards_.clear();
    kernel::SetBus(nullptr);
    kernel::SetOsFamily(kernel::OsFamily::WindowsNT);
  }
  void plug(std::uint8_t device, std::uint32_t serial) {
    sim::Ostrane2000Config config;
    config.address = {0, device, 0};
    config.serialNumber = serial;
    boards_.push_back(std::make_unique<sim::Ostrane2000Board>(bus_, config));
  }

  test_support::TempRegistry temp_{"pci-vxd-test"};
  sim::Bus bus_;
  std::vector<std::unique_ptr<sim::Ostrane2000Board>> boards_;
};

TEST_F(BoardVxdTest, TheFinderListsEveryBoardWhileLoadedAndEachDigitServesItsOwn) {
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
  const auto test = driver_tests::SendCommand(handle, Command::VYX_TEST,
                                              drivers::common::CommandRecord::with({{VyxTest::test, 0}}));
  EXPECT_EQ(test.errorCode(), 0u);
  EXPECT_EQ(test[VyxTest::result], 9u);
  // Nothing signals a status change in the VxD: the request answers at once.
  const auto change = driver_tests::SendCommand(
      handle, Command::ADC_STATUS_CHG, drivers::common::CommandRecord::with({{AdcStatusChange::timeoutMs, 60000}}));
  EXPECT_EQ(change.errorCode(), 0u);
  EXPECT_TRUE(kernel::CloseHandle(handle));

  // The list lives only while the finder is loaded.
  EXPECT_EQ(kernel::StopDriver("VYXSEEK"), STATUS_SUCCESS);
  EXPECT_EQ(listedDword(0, "Location"), std::nullopt);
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
  EXPECT_FALSE(kernel::DeviceIoControl(handle, drivers::common::commandCode(Command::VYX_ONLINE), shortRecord.data(),
                                       sizeof shortRecord, shortRecord.data(), sizeof shortRecord, &returned, nullptr));
  EXPECT_EQ(shortRecord, saved);
  EXPECT_TRUE(kernel::CloseHandle(handle));
}

}  // namespace
