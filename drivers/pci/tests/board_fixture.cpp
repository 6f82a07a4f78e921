#include "board_fixture.h"

#include <cstdlib>

#include "drivers/pci/driver.h"
#include "kernel/bus.h"
#include "kernel/service.h"
#include "registry/database.h"
#include "registry/win32_registry.h"
#include "testing/temp_folder.h"

namespace drivers::pci::testing {
namespace {

constexpr char kPresentRoot[] = "SYSTEM\\CurrentControlSet\\Services\\Vorq_Present_Devices";

// Lock files go to a folder of this test process.
struct ProcessFolder {
  ProcessFolder() { setenv("XDG_RUNTIME_DIR", folder.path().c_str(), 1); }
  test_support::TempFolder folder{"pci-driver-test"};
};

const std::filesystem::path& processFolder() {
  static const ProcessFolder process;
  return process.folder.path();
}

}  // namespace

void BoardDriverTest::SetUp() {
  folder_ = processFolder() / ::testing::UnitTest::GetInstance()->current_test_info()->name();
  std::filesystem::create_directories(folder_);
  registry::UseDatabase((folder_ / "registry.db").string());
  kernel::SetBus(&bus_);
  kernel::RegisterDriverEntry(kServiceName, OstraneDriverEntry);
}

void BoardDriverTest::TearDown() {
  for (HANDLE handle : handles_) kernel::CloseHandle(handle);
  handles_.clear();
  if (kernel::IsDriverRunning(kServiceName)) {
    EXPECT_EQ(kernel::StopDriver(kServiceName), STATUS_SUCCESS);
  }
  boards_.clear();
  kernel::SetBus(nullptr);
  registry::UseDatabase({});
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

FakeBoard& BoardDriverTest::addBoard(const FakeBoardSettings& settings) {
  boards_.push_back(std::make_unique<FakeBoard>(bus_, settings));
  return *boards_.back();
}

NTSTATUS BoardDriverTest::startDriver() { return kernel::StartDriver(kServiceName); }

HANDLE BoardDriverTest::open(std::uint32_t index) {
  const std::string name = "\\\\.\\ostrne2K" + std::to_string(index);
  HANDLE handle = kernel::CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, kernel::OPEN_EXISTING,
                                      0, nullptr);
  if (handle != kernel::INVALID_HANDLE_VALUE) handles_.push_back(handle);
  return handle;
}

driver_contract::CommandRecord BoardDriverTest::send(HANDLE handle, std::uint32_t code,
                                                     driver_contract::CommandRecord record) {
  DWORD returned = 0;
  const BOOL ok = kernel::DeviceIoControl(handle, code, record.word.data(), driver_contract::kRecordBytes,
                                          record.word.data(), driver_contract::kRecordBytes, &returned, nullptr);
  EXPECT_TRUE(ok);
  EXPECT_EQ(returned, driver_contract::kRecordBytes);
  return record;
}

std::optional<std::uint32_t> BoardDriverTest::presentDword(const std::string& key, const char* value) {
  HKEY handle = nullptr;
  const std::string path = std::string(kPresentRoot) + "\\" + key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return std::nullopt;
  DWORD data = 0;
  DWORD size = sizeof data;
  DWORD type = 0;
  const LONG result = RegQueryValueExA(handle, value, nullptr, &type, reinterpret_cast<BYTE*>(&data), &size);
  RegCloseKey(handle);
  if (result != ERROR_SUCCESS || type != REG_DWORD) return std::nullopt;
  return data;
}

bool BoardDriverTest::presentKeyExists(const std::string& key) {
  HKEY handle = nullptr;
  const std::string path = std::string(kPresentRoot) + "\\" + key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return false;
  RegCloseKey(handle);
  return true;
}

void BoardDriverTest::createPresentKey(const std::string& key) {
  HKEY handle = nullptr;
  const std::string path = std::string(kPresentRoot) + "\\" + key;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &handle,
                            nullptr),
            ERROR_SUCCESS);
  RegCloseKey(handle);
}

}  // namespace drivers::pci::testing
