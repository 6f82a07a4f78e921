// The TRMLUX module as a client reaches it: a temporary registry with the
// unit keys, a simulated machine with a Tremolux unit on parallel port 0 and
// one on the network (127.0.0.1, a port pair of this process), the module
// started by its service name, and requests through CreateFileA /
// DeviceIoControl.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "driver_contract/command_codes.h"
#include "driver_contract/command_record.h"
#include "driver_contract/command_views.h"
#include "kernel/client.h"
#include "sim/machine.h"
#include "sim/tremolux.h"
#include "testing/driver_machine.h"

namespace tremolux_host_test {

using driver_contract::Command;
using driver_contract::CommandRecord;
using namespace driver_contract::record_views;

inline constexpr std::uint32_t kParallelUnit = 0;
inline constexpr std::uint32_t kNetworkUnit = 5;
// Bring-up logging on, with the bring-up, link and initialisation lines.
inline constexpr std::uint32_t kLogFlags = 0x8 | 0x10800 | 0x100800 | 0x40800;

std::uint32_t processPortPair();

class TremoluxHostTest : public ::testing::Test {
 protected:
  void TearDown() override;

  // Builds the machine; `port` configures parallel port 0.
  void buildMachine(const sim::ParallelPortConfig& port = {});
  // Writes vorq\TRMLUX<n>; a protocol of 7 makes it the network unit.
  void writeUnitKey(std::uint32_t unit, std::uint32_t protocol, std::uint32_t flags = kLogFlags);
  void startDriver();
  HANDLE open(std::uint32_t unit);
  CommandRecord send(HANDLE handle, Command command, CommandRecord record = {});
  std::string driverLog(HANDLE handle);

  sim::Tremolux& parallelUnit();
  sim::Tremolux& networkUnit();

  test_support::DriverMachine rig_{"tremolux-host-test"};
};

}  // namespace tremolux_host_test
