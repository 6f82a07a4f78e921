/*
 * Runs driver tests against a simulated machine: each test installs a fresh one, writes registry
 * values for a device, starts the driver service, opens a device link and exchanges command
 * records through the handle. Slot values go in before the service starts, in the order the tests
 * use. The rig member owns the machine, and the unit and board accessors hand out references into
 * it. Teardown stops the rig and fails the test if the stop reports anything.
 */
#include "unit_host_fixture.h"

#include "driver_tests/command_client.h"

#include <chrono>

#include "kernel/caller_buffers.h"
#include "registry/win32_registry.h"
#include "testing/driver_machine.h"
#include "testing/wait_until.h"

namespace parallel_isa_test {
namespace {

// The order of the pushes sets the port index that unitOnPort takes: 0 for the Pelmora unit, 1 for
// the Kelthorn.
sim::MachineDescription unitMachine() {
  sim::MachineDescription machine;
  machine.name = "parallel-unit-host-test";
  sim::DeviceDescription pelmora;
  pelmora.kind = sim::kPelmoraUnitKind;
  sim::DeviceDescription kelthorn;
  kelthorn.kind = sim::kKelthornUnitKind;
  kelthorn.settings = {{"deviceType", "13"}, {"celsius0", "100"}, {"celsius1", "250"}};
  sim::ParallelPortConfig second;
  second.base = 0x278;
  second.irq = 5;
  machine.parallelPorts.push_back({sim::ParallelPortConfig{}, pelmora});
  machine.parallelPorts.push_back({second, kelthorn});
  sim::DeviceDescription isa;
  isa.kind = sim::kOstraneIsaKind;
  // A line the board VxD accepts (10, 11, 12, 14 or 15).
  isa.settings = {{"irq", "10"}};
  machine.devices.push_back(isa);
  return machine;
}

// A failed write is recorded as a test failure, but the caller carries on with its remaining
// values.
void setDword(const std::string& key, const char* name, std::uint32_t value) {
  EXPECT_TRUE(test_support::SetMachineDword(key, name, value)) << key << "\\" << name;
}

}  // namespace

// The install returns its error as text, so an empty string means success.
void UnitHostTest::SetUp() { ASSERT_EQ(rig_.install(unitMachine()), ""); }

void UnitHostTest::TearDown() { EXPECT_EQ(rig_.stop(), std::vector<std::string>{}); }

// Base "pelmr" with slot 0 gives the key ending in vorq\pelmr0.
void UnitHostTest::writeSlot(const std::string& keyBase, std::uint32_t slot, const Slot& values) {
  const std::string key = "SYSTEM\\CurrentControlSet\\Services\\vorq\\" + keyBase + std::to_string(slot);
  setDword(key, "BasePortAddress", values.port);
  setDword(key, "Protocol", values.protocol);
  setDword(key, "DeviceType", values.deviceType);
}

// A failed assertion returns from this helper only; the test body goes on, so tests still check
// the handle they open.
void UnitHostTest::startDriver(const std::string& service) {
  ASSERT_EQ(rig_.startDriver(service), STATUS_SUCCESS);
}

HANDLE UnitHostTest::open(const std::string& linkName) { return rig_.open(linkName); }

CommandRecord UnitHostTest::send(HANDLE handle, Command command, CommandRecord record) {
  return driver_tests::SendCommand(handle, command, record);
}

CommandRecord UnitHostTest::configure(HANDLE handle, const std::vector<ScanEntry>& entries, std::uint32_t postCount,
                                      std::uint32_t ms, std::uint32_t ns) {
  // The copy gives the buffer writable storage, and both outlive the send that uses the address.
  std::vector<ScanEntry> copy = entries;
  const kernel::ScopedCallerBuffer buffer(copy.data(), copy.size() * sizeof(ScanEntry));
  return send(handle, Command::ADC_CONFIG,
              CommandRecord::with({{AdcConfig::postCount, postCount},
                                   {AdcConfig::periodMs, ms},
                                   {AdcConfig::periodNs, ns},
                                   {AdcConfig::scanSequence, buffer.address()},
                                   {AdcConfig::chanCount, static_cast<std::uint32_t>(copy.size())}}));
}

CommandRecord UnitHostTest::runToStop(HANDLE handle, std::vector<std::uint16_t>& buffer) {
  // The size is in bytes, two per sample; the registration lasts until the run has been waited
  // for.
  const kernel::ScopedCallerBuffer registered(buffer.data(), buffer.size() * 2);
  EXPECT_EQ(send(handle, Command::ADC_ARM).errorCode(), 0u);
  EXPECT_EQ(send(handle, Command::ADC_START,
                 CommandRecord::with({{AdcStart::bufferSamples, static_cast<std::uint32_t>(buffer.size())},
                                      {AdcStart::buffer, registered.address()}}))
                .errorCode(),
            0u);
  CommandRecord status;
  // The result is ignored: after 20 seconds the last status read is returned, for the caller's
  // expectations to judge.
  test_support::WaitUntil(
      [&] {
        send(handle, Command::ADC_STATUS_CHG, CommandRecord::with({{AdcStatusChange::timeoutMs, 200}}));
        status = send(handle, Command::ADC_STATUS);
        // An error ends the wait even with flags still set, so the reply carrying it is the one
        // returned.
        return status[AdcStatus::status] == 0 || status.errorCode() != 0;
      },
      std::chrono::seconds(20));
  return status;
}

std::string UnitHostTest::lastError() {
  HKEY handle = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services\\Vorq", 0, KEY_READ, &handle) !=
      ERROR_SUCCESS) {
    return "<no key>";
  }
  std::string text(512, '\0');
  DWORD type = 0;
  // Text over 512 bytes makes the query fail and yields "<no value>".
  DWORD bytes = static_cast<DWORD>(text.size());
  const LONG result = RegQueryValueExA(handle, "LastError", nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &bytes);
  RegCloseKey(handle);
  if (result != ERROR_SUCCESS) return "<no value>";
  // The count includes a stored terminator: "abc" comes back as 4 bytes and is trimmed to 3, so
  // comparisons with literals hold.
  text.resize(bytes);
  while (!text.empty() && text.back() == '\0') text.pop_back();
  return text;
}

sim::ParallelAcqUnit& UnitHostTest::unitOnPort(std::size_t port) {
  // The reference cast throws std::bad_cast if the port holds another type of unit.
  return dynamic_cast<sim::ParallelAcqUnit&>(*rig_.machine().unitOn(port));
}

sim::OstraneIsaBoard& UnitHostTest::board() {
  for (const auto& device : rig_.machine().devices()) {
    if (auto* isa = dynamic_cast<sim::OstraneIsaBoard*>(device.get())) return *isa;
  }
  throw std::runtime_error("no ISA board");
}

void UnitHostTest::writeBoardSlot(std::uint32_t dma) {
  const std::string key = "SYSTEM\\CurrentControlSet\\Services\\vorq\\ostrne0";
  setDword(key, "BasePortAddress", 0x300);
  // Must equal the irq setting that unitMachine gives the board.
  setDword(key, "InterruptLevel", 10);
  setDword(key, "DMAChannel", dma);
  setDword(key, "DeviceType", 7);
}

}  // namespace parallel_isa_test
