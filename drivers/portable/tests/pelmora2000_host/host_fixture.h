// The PELMR2K module as a client reaches it: a temporary registry with the
// unit keys, a simulated machine with a Pelmora/2000 unit on parallel port 0
// and one on the network (127.0.0.1, a port pair of this process), the module started by
// its service name, and requests through CreateFileA / DeviceIoControl.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "driver_contract/command_codes.h"
#include "driver_contract/command_record.h"
#include "driver_contract/command_views.h"
#include "driver_contract/scan_entry.h"
#include "kernel/client.h"
#include "sim/machine.h"
#include "sim/pelmora2000.h"
#include "testing/driver_machine.h"

namespace pelmora_host_test {

using driver_contract::Command;
using driver_contract::CommandRecord;

// Our own copy of what the unit and the driver agree on.
inline constexpr std::uint32_t kParallelUnit = 0;
inline constexpr std::uint32_t kNetworkUnit = 5;
// The network unit's port pair: one this process holds, so processes side
// by side (and the default machine's unit at pair 1) never share a port.
std::uint32_t processPortPair();

using driver_contract::ScanEntry;
// The record's words, by the name of the command that reads them.
using namespace driver_contract::record_views;
inline constexpr std::uint32_t kBipolar = 0x2;

class PelmoraHostTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Writes vorq\PELMR2K<n>; a protocol of 7 makes it the network unit.
  void writeUnitKey(std::uint32_t unit, std::uint32_t protocol, std::uint32_t flags = 0,
                    std::uint32_t interruptLevel = processPortPair());
  void startDriver();
  HANDLE open(std::uint32_t unit);
  CommandRecord send(HANDLE handle, Command command, CommandRecord record = {});
  // The driver log's unread text (DEBUG_LOG).
  std::string driverLog(HANDLE handle);
  // ADC_CONFIG of the entries, clock 0, immediate start, stop by count.
  CommandRecord configure(HANDLE handle, const std::vector<ScanEntry>& entries, std::uint32_t postCount,
                          std::uint32_t ms, std::uint32_t ns = 0);
  // Arm and start into `buffer` (afterArm runs between the two); waits
  // until the run has stopped.
  CommandRecord runToStop(HANDLE handle, std::vector<std::uint16_t>& buffer,
                          const std::function<void()>& afterArm = {});

  sim::Pelmora2000& parallelUnit();
  sim::Pelmora2000& networkUnit();

  test_support::DriverMachine rig_{"pelmora-host-test"};
};

}  // namespace pelmora_host_test
