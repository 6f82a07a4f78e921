/*
 * Builds the bench the tests run on: a simulated machine with one unit on a parallel port and one
 * listening on loopback, plus the registry keys that lead the driver to them. SetUp installs the
 * machine; a test then writes unit keys, starts the driver and opens a handle, through which its
 * commands go. The simulated network unit and its registry key take their port pair from the same
 * process-wide value, which is how the two ends meet. TearDown stops the rig and checks what it
 * reports.
 */
#include "host_fixture.h"

#include "driver_tests/command_client.h"

#include <chrono>
#include <cstdlib>

#include "kernel/caller_buffers.h"
#include "kernel/service.h"
#include "testing/driver_machine.h"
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
  // Built on the first call and kept as a static local, so each later call gives the same pair.
  static const test_support::LoopbackPortPair ports;
  return ports.pair();
}

namespace {

// The parallel unit hangs on the first port entry, index 0, and the network unit goes in the
// device list; parallelUnit() and networkUnit() look in those places.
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

// Unit 5 gives a key ending in PELMR2K5. A failed write marks the test failed but lets it run on.
void setDword(std::uint32_t unit, const char* name, std::uint32_t value) {
  const std::string key = "SYSTEM\\CurrentControlSet\\Services\\vorq\\PELMR2K" + std::to_string(unit);
  EXPECT_TRUE(test_support::SetMachineDword(key, name, value)) << key << "\\" << name;
}

}  // namespace

void PelmoraHostTest::SetUp() {
  ASSERT_EQ(rig_.install(unitMachine()), "");
  ASSERT_NE(networkUnit().network(), nullptr) << "the network unit did not listen on its port pair";
}

// Any string the rig returns on stopping fails the test and is printed by the comparison.
void PelmoraHostTest::TearDown() { EXPECT_EQ(rig_.stop(), std::vector<std::string>{}); }

// For protocol 7 the DMAChannel value carries the IPv4 address and InterruptLevel the port pair;
// for other protocols interruptLevel is ignored.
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

// A failed ASSERT returns from this helper only, so the calling test carries on unless it checks
// for itself.
void PelmoraHostTest::startDriver() { ASSERT_EQ(rig_.startDriver(kService), STATUS_SUCCESS); }

HANDLE PelmoraHostTest::open(std::uint32_t unit) {
  HANDLE handle = rig_.open("PELMR2K" + std::to_string(unit));
  // A network unit must be ours, not another process's on the same port.
  if (unit == kNetworkUnit && handle != kernel::INVALID_HANDLE_VALUE) {
    const sim::NetworkUnit* network = networkUnit().network();
    // ASSERT needs a void function, so the null case is reported here and returned from by hand.
    EXPECT_NE(network, nullptr);
    if (network == nullptr) return handle;
    EXPECT_EQ(network->commandPort(), test_support::HostCommandPort(processPortPair()));
    EXPECT_GE(networkUnit().network()->commandConnections(), 1u);
  }
  return handle;
}

CommandRecord PelmoraHostTest::send(HANDLE handle, Command command, CommandRecord record) {
  return driver_tests::SendCommand(handle, command, record);
}

std::string PelmoraHostTest::driverLog(HANDLE handle) { return driver_tests::DriverLog(handle); }

// postCount counts samples over all channels, not scans: two entries with a postCount of 200 make
// 100 scans. The entries are copied to get writable storage, which stays registered until the
// request has returned.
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
  // The size is in bytes, two per sample: 400 samples register 800 bytes. The registration lasts
  // until this function returns, so it covers the whole wait below.
  const kernel::ScopedCallerBuffer registered(buffer.data(), buffer.size() * 2);
  EXPECT_EQ(send(handle, Command::ADC_ARM).errorCode(), 0u);
  // Calling an empty std::function would throw, and the default argument is empty.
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
        // An error ends the wait as well as a status of 0, so a failed run returns at once. If 20
        // seconds pass first, the caller gets the last status read and its own checks decide.
        return status[AdcStatus::status] == 0 || status.errorCode() != 0;
      },
      std::chrono::seconds(20));
  return status;
}

// The cast is to a reference, so a device of another type on port 0 throws std::bad_cast.
sim::Pelmora2000& PelmoraHostTest::parallelUnit() { return dynamic_cast<sim::Pelmora2000&>(*rig_.machine().unitOn(0)); }

// Gives the first matching entry of the device list and throws when there is none, so callers can
// use the reference without a check.
sim::Pelmora2000& PelmoraHostTest::networkUnit() {
  for (const auto& device : rig_.machine().devices()) {
    if (auto* unit = dynamic_cast<sim::Pelmora2000*>(device.get())) return *unit;
  }
  throw std::runtime_error("no network unit");
}

}  // namespace pelmora_host_test
