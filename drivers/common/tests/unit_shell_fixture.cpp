#include "unit_shell_fixture.h"

#include <cstdlib>

#include "kernel/object.h"
#include "kernel/service.h"
#include "kernel/unicode_string.h"
#include "registry/database.h"
#include "registry/win32_registry.h"
#include "sim/system_parallel_driver.h"
#include "test_family.h"
#include "testing/temp_folder.h"

namespace drivers::common::testing {

using driver_contract::CommandRecord;
using driver_contract::kRecordBytes;

namespace {

// Lock files (ports, units) go to a folder of this test process, so test
// processes run side by side do not meet.
struct ProcessFolder {
  ProcessFolder() { setenv("XDG_RUNTIME_DIR", folder.path().c_str(), 1); }
  test_support::TempFolder folder{"unit-shell-test"};
};

const std::filesystem::path& processFolder() {
  static const ProcessFolder process;
  return process.folder.path();
}
[[maybe_unused]] const bool kFolderReady = !processFolder().empty();

sim::MachineDescription onePortMachine() {
  sim::MachineDescription machine;
  machine.name = "unit-shell";
  machine.parallelPorts.push_back({sim::ParallelPortConfig{}, std::nullopt});
  return machine;
}

std::string unitKeyName(std::uint32_t unit) {
  return "SYSTEM\\CurrentControlSet\\Services\\vorq\\TRMLUX" + std::to_string(unit);
}

}  // namespace

void UnitShellTest::SetUp() {
  folder_ = processFolder() / ::testing::UnitTest::GetInstance()->current_test_info()->name();
  std::filesystem::create_directories(portLockFolder());
  std::filesystem::permissions(portLockFolder(), std::filesystem::perms::owner_all);
  registry::UseDatabase((folder_ / "registry.db").string());
  sim::MachineResult built = sim::Machine::build(onePortMachine(), sim::MachineOptions{portLockFolder()});
  ASSERT_TRUE(built.ok()) << built.error;
  machine_ = std::move(built.machine);
  ASSERT_EQ(machine_->install(), STATUS_SUCCESS);
  ASSERT_TRUE(kernel::IsDriverRunning(sim::kSystemParallelService));
  testEngineKnobs().initSucceeds = true;
  testEngineKnobs().inits = 0;
  testEngineKnobs().uninits = 0;
  testEngineKnobs().stepsRun = 0;
}

void UnitShellTest::TearDown() {
  closeDevice();
  if (kernel::IsDriverRunning(kTestUnitService)) {
    EXPECT_EQ(kernel::StopDriver(kTestUnitService), STATUS_SUCCESS);
  }
  machine_.reset();  // stops the system parallel-port driver
  EXPECT_FALSE(kernel::IsDriverRunning(sim::kSystemParallelService));
  registry::UseDatabase({});
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

void UnitShellTest::setDword(std::uint32_t unit, const char* name, std::uint32_t value) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, unitKeyName(unit).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                            KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

void UnitShellTest::writeUnitKey(const UnitKey& key) {
  if (key.protocol) setDword(key.unit, "Protocol", *key.protocol);
  if (key.basePort) setDword(key.unit, "BasePortAddress", *key.basePort);
  if (key.flags) setDword(key.unit, "Flags", *key.flags);
}

NTSTATUS UnitShellTest::startUnitDriver() { return kernel::StartDriver(kTestUnitService); }

NTSTATUS UnitShellTest::openDevice(std::uint32_t unit) {
  std::u16string name = u"\\Device\\Tremolux" + kernel::ToUtf16(std::to_string(unit));
  UNICODE_STRING counted{static_cast<USHORT>(name.size() * 2), static_cast<USHORT>(name.size() * 2), name.data()};
  DEVICE_OBJECT* device = nullptr;
  FILE_OBJECT* file = nullptr;
  const NTSTATUS status = IoGetDeviceObjectPointer(&counted, FILE_ALL_ACCESS, &file, &device);
  if (NT_SUCCESS(status)) {
    closeDevice();
    openFile_ = file;
  }
  return status;
}

void UnitShellTest::closeDevice() {
  if (openFile_ != nullptr) ObDereferenceObject(openFile_);
  openFile_ = nullptr;
}

HANDLE UnitShellTest::openClient(std::uint32_t unit) {
  const std::string name = "\\\\.\\TRMLUX" + std::to_string(unit);
  return kernel::CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, kernel::OPEN_EXISTING, 0, nullptr);
}

UnitShellTest::Reply UnitShellTest::send(HANDLE handle, std::uint32_t code, CommandRecord record, DWORD inBytes,
                                         DWORD outBytes) {
  Reply reply{};
  std::array<std::byte, 2 * kRecordBytes> in{};
  std::array<std::byte, 2 * kRecordBytes> out{};
  out.fill(std::byte{0xEE});
  record.toBytes(in);
  reply.ok = kernel::DeviceIoControl(handle, code, in.data(), inBytes, out.data(), outBytes, &reply.returned,
                                     nullptr) != FALSE;
  reply.error = reply.ok ? 0 : kernel::GetLastError();
  reply.record = CommandRecord::fromBytes(out);
  return reply;
}

}  // namespace drivers::common::testing
