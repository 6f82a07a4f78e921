/*
 * Gives the board tests a simulated host to run the driver in. A test plugs in boards with
 * addBoard, loads the driver with startDriver, then opens a device and exchanges command records
 * through send. The registry helpers look at or plant keys under the present-devices root,
 * independently of the driver's handles. The boards hang on the rig's bus, so they are released
 * only after the driver has stopped.
 */
#include "board_fixture.h"

#include "drivers/pci/driver.h"
#include "registry/win32_registry.h"

namespace drivers::pci::testing {
namespace {

constexpr char kPresentRoot[] = "SYSTEM\\CurrentControlSet\\Services\\Vorq_Present_Devices";

}  // namespace

// The boards plug into the bare bus of a machine with nothing installed.
void BoardDriverTest::SetUp() { ASSERT_EQ(rig_.install(sim::MachineDescription{}), ""); }

void BoardDriverTest::TearDown() {
  // Any text that stop returns fails the test, but EXPECT lets the boards still be cleared.
  EXPECT_EQ(rig_.stop(), std::vector<std::string>{});
  boards_.clear();
}

FakeBoard& BoardDriverTest::addBoard(const FakeBoardSettings& settings) {
  // Held by pointer, so references given out earlier stay valid when the vector grows.
  boards_.push_back(std::make_unique<FakeBoard>(bus(), settings));
  return *boards_.back();
}

// The engine library's entry, not the host's module.
NTSTATUS BoardDriverTest::startDriver() { return rig_.startDriver(kServiceName, OstraneDriverEntry); }

HANDLE BoardDriverTest::open(std::uint32_t index) { return rig_.open("ostrne2K" + std::to_string(index)); }

driver_contract::CommandRecord BoardDriverTest::send(HANDLE handle, std::uint32_t code,
                                                     driver_contract::CommandRecord record) {
  DWORD returned = 0;
  // One buffer serves as input and output, so the reply overwrites the local copy and the caller's
  // record is untouched.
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
  // A missing value and one of another type both read as nullopt; the key is already closed here.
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

// An existing key is opened and left as it is. A failed ASSERT leaves only this helper, not the
// calling test.
void BoardDriverTest::createPresentKey(const std::string& key) {
  HKEY handle = nullptr;
  const std::string path = std::string(kPresentRoot) + "\\" + key;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &handle,
                            nullptr),
            ERROR_SUCCESS);
  RegCloseKey(handle);
}

}  // namespace drivers::pci::testing
