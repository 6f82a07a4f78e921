#include "unit_shell_fixture.h"

#include "kernel/object.h"
#include "kernel/service.h"
#include "kernel/unicode_string.h"
#include "sim/system_parallel_driver.h"
#include "test_family.h"

namespace drivers::common::testing {

using driver_contract::CommandRecord;
using driver_contract::kRecordBytes;

namespace {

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
  ASSERT_EQ(rig_.install(onePortMachine()), "");
  ASSERT_TRUE(kernel::IsDriverRunning(sim::kSystemParallelService));
  testEngineKnobs().initSucceeds = true;
  testEngineKnobs().inits = 0;
  testEngineKnobs().uninits = 0;
  testEngineKnobs().stepsRun = 0;
}

void UnitShellTest::TearDown() {
  closeDevice();
  EXPECT_EQ(rig_.stop(), std::vector<std::string>{});
  rig_.machine().uninstall();  // stops the system parallel-port driver
  EXPECT_FALSE(kernel::IsDriverRunning(sim::kSystemParallelService));
}

void UnitShellTest::setDword(std::uint32_t unit, const char* name, std::uint32_t value) {
  EXPECT_TRUE(test_support::SetMachineDword(unitKeyName(unit), name, value)) << unitKeyName(unit) << "\\" << name;
}

void UnitShellTest::writeUnitKey(const UnitKey& key) {
  if (key.protocol) setDword(key.unit, "Protocol", *key.protocol);
  if (key.basePort) setDword(key.unit, "BasePortAddress", *key.basePort);
  if (key.flags) setDword(key.unit, "Flags", *key.flags);
}

NTSTATUS UnitShellTest::startUnitDriver() { return rig_.startDriver(kTestUnitService); }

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
