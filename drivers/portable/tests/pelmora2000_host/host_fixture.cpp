#include "host_fixture.h"

#include "driver_tests/command_client.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "kernel/caller_buffers.h"
#include "kernel/service.h"
#include "registry/win32_registry.h"
#include "testing/loopback_ports.h"
#include "testing/wait_until.h"

namespace pelmora_host_test {
namespace {

constexpr char kService[] = "PELMR2K";
constexpr std::uint32_t kLoopback = 0x0100007F;  // 127.0.0.1, first number in the lowest byte

}  // namespace

// Held for the life of the process, so no other process's unit or driver
// takes its ports while the tests run.
std::uint32_t processPortPair() {
  static const test_support::LoopbackPortPair ports;
  return ports.pair();
}

namespace {

sim::MachineDescription unitMachine() {
  sim::MachineDescription machine;
  machine.name = "pelmora-host-test";
  sim::DeviceDescription parallel;
  parallel.kind = sim::kPelmora2000Kind;
  machine.parallelPorts.push_back({sim::ParallelPortConfig{}, parallel});
  sim::DeviceDescription network;
  network.kind = sim::kPelmora2000NetworkKind;
  network.settings = {{"address", "127.0.0.1"}, {"pair", std::to_string(processPortPair())}, {"host", "127.0.0.1"}};
  machine.devices.push_back(network);
  return machine;
}

void setDword(std::uint32_t unit, const char* name, std::uint32_t value) {
  const std::string key = "SYSTEM\\CurrentControlSet\\Services\\vorq\\PELMR2K" + std::to_string(unit);
  HKEY handle = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                            nullptr, &handle, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(RegSetValueExA(handle, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value),
            ERROR_SUCCESS);
  RegCloseKey(handle);
}

}  // namespace

void PelmoraHostTest::SetUp() {
  registry_ = std::make_unique<test_support::TempRegistry>("pelmora-host-test");
  setenv("XDG_RUNTIME_DIR", registry_->folder().path().c_str(), 1);
  const std::filesystem::path ports = registry_->folder().path() / "ports";
  std::filesystem::create_directories(ports);
  std::filesystem::permissions(ports, std::filesystem::perms::owner_all);
  sim::MachineResult built = sim::Machine::build(unitMachine(), sim::MachineOptions{ports});
  ASSERT_TRUE(built.ok()) << built.error;
  machine_ = std::move(built.machine);
  ASSERT_NE(networkUnit().network(), nullptr) << "the network unit did not listen on its port pair";
  ASSERT_EQ(machine_->install(), STATUS_SUCCESS);
}

void PelmoraHostTest::TearDown() {
  for (HANDLE handle : handles_) kernel::CloseHandle(handle);
  if (started_) {
    EXPECT_EQ(kernel::StopDriver(kService), STATUS_SUCCESS);
  }
  machine_.reset();
  registry_.reset();
}

void PelmoraHostTest::writeUnitKey(std::uint32_t unit, std::uint32_t protocol, std::uint32_t flags,
                                   std::uint32_t interruptLevel) {
  setDword(unit, "Protocol", protocol);
  setDword(unit, "BasePortAddress", 0);
  setDword(unit, "Flags", flags);
  if (protocol == 7) {
    setDword(unit, "DMAChannel", kLoopback);
    setDword(unit, "InterruptLevel", interruptLevel);
  }
}

void PelmoraHostTest::startDriver() {
  ASSERT_EQ(kernel::StartDriver(kService), STATUS_SUCCESS);
  started_ = true;
}

HANDLE PelmoraHostTest::open(std::uint32_t unit) {
  const std::string name = "\\\\.\\PELMR2K" + std::to_string(unit);
  HANDLE handle =
      kernel::CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, kernel::OPEN_EXISTING, 0, nullptr);
  if (handle != kernel::INVALID_HANDLE_VALUE) handles_.push_back(handle);
  // A network unit must be ours, not another process's on the same port.
  if (unit == kNetworkUnit && handle != kernel::INVALID_HANDLE_VALUE) {
    const sim::NetworkUnit* network = networkUnit().network();
    EXPECT_NE(network, nullptr);
    if (network == nullptr) return handle;
    EXPECT_EQ(network->commandPort(), 50001 + 2 * processPortPair());
    EXPECT_GE(networkUnit().network()->commandConnections(), 1u);
  }
  return handle;
}

CommandRecord PelmoraHostTest::send(HANDLE handle, Command command, CommandRecord record) {
  return driver_tests::SendCommand(handle, command, record);
}

std::string PelmoraHostTest::driverLog(HANDLE handle) { return driver_tests::DriverLog(handle); }

CommandRecord PelmoraHostTest::configure(HANDLE handle, const std::vector<ScanEntry>& entries, std::uint32_t postCount,
                                         std::uint32_t ms, std::uint32_t ns) {
  std::vector<ScanEntry> copy = entries;
  const kernel::ScopedCallerBuffer buffer(copy.data(), copy.size() * sizeof(ScanEntry));
  return send(handle, Command::ADC_CONFIG,
              CommandRecord::with({{AdcConfig::postCount, postCount},
                                   {AdcConfig::periodMs, ms},
                                   {AdcConfig::periodNs, ns},
                                   {AdcConfig::scanSequence, buffer.address()},
                                   {AdcConfig::chanCount, static_cast<std::uint32_t>(copy.size())}}));
}

CommandRecord PelmoraHostTest::runToStop(HANDLE handle, std::vector<std::uint16_t>& buffer,
                                         const std::function<void()>& afterArm) {
  const kernel::ScopedCallerBuffer registered(buffer.data(), buffer.size() * 2);
  EXPECT_EQ(send(handle, Command::ADC_ARM).errorCode(), 0u);
  if (afterArm) afterArm();
  EXPECT_EQ(send(handle, Command::ADC_START,
                 CommandRecord::with({{AdcStart::bufferSamples, static_cast<std::uint32_t>(buffer.size())},
                                      {AdcStart::buffer, registered.address()}}))
                .errorCode(),
            0u);
  CommandRecord status;
  test_support::WaitUntil(
      [&] {
        // The driver's status-change event ends each look as the transfer stops.
        send(handle, Command::ADC_STATUS_CHG, CommandRecord::with({{AdcStatusChange::timeoutMs, 200}}));
        status = send(handle, Command::ADC_STATUS);
        return status[AdcStatus::status] == 0 || status.errorCode() != 0;
      },
      std::chrono::seconds(20));
  return status;
}

sim::Pelmora2000& PelmoraHostTest::parallelUnit() { return dynamic_cast<sim::Pelmora2000&>(*machine_->unitOn(0)); }

sim::Pelmora2000& PelmoraHostTest::networkUnit() {
  for (const auto& device : machine_->devices()) {
    if (auto* unit = dynamic_cast<sim::Pelmora2000*>(device.get())) return *unit;
  }
  throw std::runtime_error("no network unit");
}

}  // namespace pelmora_host_test
