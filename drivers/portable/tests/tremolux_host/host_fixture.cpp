#include "host_fixture.h"

#include "driver_tests/command_client.h"

#include <cstdlib>
#include <filesystem>

#include "kernel/caller_buffers.h"
#include "kernel/service.h"
#include "registry/win32_registry.h"
#include "testing/loopback_ports.h"

namespace tremolux_host_test {
namespace {

constexpr char kService[] = "TRMLUX";
constexpr std::uint32_t kLoopback = 0x0100007F;  // 127.0.0.1, first number in the lowest byte

void setDword(std::uint32_t unit, const char* name, std::uint32_t value) {
  const std::string key = "SYSTEM\\CurrentControlSet\\Services\\vorq\\TRMLUX" + std::to_string(unit);
  HKEY handle = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                            nullptr, &handle, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(RegSetValueExA(handle, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value),
            ERROR_SUCCESS);
  RegCloseKey(handle);
}

}  // namespace

// Held for the life of the process, so no other process's unit or driver
// takes its ports while the tests run.
std::uint32_t processPortPair() {
  static const test_support::LoopbackPortPair ports;
  return ports.pair();
}

void TremoluxHostTest::buildMachine(const sim::ParallelPortConfig& port) {
  registry_ = std::make_unique<test_support::TempRegistry>("tremolux-host-test");
  setenv("XDG_RUNTIME_DIR", registry_->folder().path().c_str(), 1);
  const std::filesystem::path ports = registry_->folder().path() / "ports";
  std::filesystem::create_directories(ports);
  std::filesystem::permissions(ports, std::filesystem::perms::owner_all);
  sim::MachineDescription machine;
  machine.name = "tremolux-host-test";
  sim::DeviceDescription parallel;
  parallel.kind = sim::kTremoluxKind;
  machine.parallelPorts.push_back({port, parallel});
  sim::DeviceDescription network;
  network.kind = sim::kTremoluxNetworkKind;
  network.settings = {{"address", "127.0.0.1"}, {"pair", std::to_string(processPortPair())}, {"host", "127.0.0.1"}};
  machine.devices.push_back(network);
  sim::MachineResult built = sim::Machine::build(machine, sim::MachineOptions{ports});
  ASSERT_TRUE(built.ok()) << built.error;
  machine_ = std::move(built.machine);
  ASSERT_NE(networkUnit().network(), nullptr) << "the network unit did not listen on its port pair";
  ASSERT_EQ(machine_->install(), STATUS_SUCCESS);
}

void TremoluxHostTest::TearDown() {
  for (HANDLE handle : handles_) kernel::CloseHandle(handle);
  if (started_) {
    EXPECT_EQ(kernel::StopDriver(kService), STATUS_SUCCESS);
  }
  machine_.reset();
  registry_.reset();
}

void TremoluxHostTest::writeUnitKey(std::uint32_t unit, std::uint32_t protocol, std::uint32_t flags) {
  setDword(unit, "Protocol", protocol);
  setDword(unit, "BasePortAddress", 0);
  setDword(unit, "Flags", flags);
  if (protocol == 7) {
    setDword(unit, "DMAChannel", kLoopback);
    setDword(unit, "InterruptLevel", processPortPair());
  }
}

void TremoluxHostTest::startDriver() {
  ASSERT_EQ(kernel::StartDriver(kService), STATUS_SUCCESS);
  started_ = true;
}

HANDLE TremoluxHostTest::open(std::uint32_t unit) {
  const std::string name = "\\\\.\\TRMLUX" + std::to_string(unit);
  HANDLE handle =
      kernel::CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, kernel::OPEN_EXISTING, 0, nullptr);
  if (handle != kernel::INVALID_HANDLE_VALUE) handles_.push_back(handle);
  return handle;
}

CommandRecord TremoluxHostTest::send(HANDLE handle, Command command, CommandRecord record) {
  return driver_tests::SendCommand(handle, command, record);
}

std::string TremoluxHostTest::driverLog(HANDLE handle) { return driver_tests::DriverLog(handle); }

sim::Tremolux& TremoluxHostTest::parallelUnit() { return dynamic_cast<sim::Tremolux&>(*machine_->unitOn(0)); }

sim::Tremolux& TremoluxHostTest::networkUnit() {
  for (const auto& device : machine_->devices()) {
    if (auto* unit = dynamic_cast<sim::Tremolux*>(device.get())) return *unit;
  }
  throw std::runtime_error("no network unit");
}

}  // namespace tremolux_host_test
