#include "api_fixture.h"

#include <cstdlib>

#include "kernel/service.h"
#include "registry/database.h"
#include "registry/win32_registry.h"
#include "sim/machine.h"
#include "sim/machine_description.h"
#include "private_machine.h"
#include "vorq/vorq.h"

namespace vorq::api::testing {
namespace {

// A Pelmora key whose DeviceType no device uses: the store skips it.
void plantUnusedCode() {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services\\Vorq\\Pelmr1", 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const std::pair<const char*, DWORD> values[] = {
      {"BasePortAddress", 0}, {"DMAChannel", 0}, {"InterruptLevel", 7}, {"DeviceType", 14}, {"Protocol", 1}};
  for (const auto& [name, value] : values) {
    EXPECT_EQ(RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value),
              ERROR_SUCCESS);
  }
  const char alias[] = "Unused";
  EXPECT_EQ(RegSetValueExA(key, "AliasName", 0, REG_SZ, reinterpret_cast<const BYTE*>(alias), sizeof alias),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

}  // namespace

void ApiTest::SetUp() {
  std::string pattern = (std::filesystem::temp_directory_path() / "vorq-api-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  folder_ = pattern;
  // Inherited by a second process, so that it shares the store and the locks.
  setenv("XDG_RUNTIME_DIR", folder_.c_str(), 1);
  setenv("VORQ_REGISTRY", (folder_ / "registry.db").c_str(), 1);
  registry::UseDatabase((folder_ / "registry.db").string());
  const vorq::testing::PrivateMachine machine = vorq::testing::UsePrivateDefaultMachine(folder_);
  ASSERT_TRUE(machine.ok()) << machine.error;
  sim::DescriptionResult described = sim::loadMachineDescription(folder_ / "machine.xml");
  ASSERT_TRUE(described.ok()) << described.error;
  describeMachine(*described.description);
  ASSERT_EQ(sim::saveMachineDescription(folder_ / "machine.xml", *described.description), "");
  plantUnusedCode();
  vyxSetDefaultErrorHandler(nullptr);
  std::string error;
  ASSERT_NE(sim::startMachine(&error), nullptr) << error;
}

void ApiTest::TearDown() {
  for (long handle : opened_) vyxClose(handle);
  EXPECT_EQ(vorq::testing::StopPrivateMachine(folder_), std::vector<std::string>{});
}

long ApiTest::open(const char* name) {
  const long handle = vyxOpen(name);
  if (handle != VYX_INVALID_HANDLE) opened_.push_back(handle);
  return handle;
}

long lastError() {
  LONG number = -12345;
  EXPECT_EQ(vyxGetLastError(VYX_INVALID_HANDLE, &number), VYX_ERROR_NONE);
  return number;
}

}  // namespace vorq::api::testing
