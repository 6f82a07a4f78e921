// A host with a temporary registry, a simulated machine with one parallel
// port (0x378) served by the system parallel-port driver, and the test
// family's driver ready to start.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "driver_contract/command_codes.h"
#include "driver_contract/command_record.h"
#include "kernel/client.h"
#include "kernel/device.h"
#include "sim/machine.h"
#include "testing/driver_machine.h"

namespace drivers::common::testing {

struct UnitKey {
  std::uint32_t unit;
  std::optional<std::uint32_t> protocol;
  std::optional<std::uint32_t> basePort;
  std::optional<std::uint32_t> flags = std::nullopt;
};

class UnitShellTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  void writeUnitKey(const UnitKey& key);
  void setDword(std::uint32_t unit, const char* name, std::uint32_t value);
  NTSTATUS startUnitDriver();

  // Opens "\Device\Tremolux<n>" as a kernel-mode caller: the status comes
  // back as it is. The open stays until closeDevice.
  NTSTATUS openDevice(std::uint32_t unit);
  void closeDevice();

  // Client side: "\\.\TRMLUX<n>".
  HANDLE openClient(std::uint32_t unit);
  struct Reply {
    bool ok;
    DWORD returned;
    DWORD error;
    driver_contract::CommandRecord record;
  };
  Reply send(HANDLE handle, std::uint32_t code, driver_contract::CommandRecord record,
             DWORD inBytes = driver_contract::kRecordBytes, DWORD outBytes = driver_contract::kRecordBytes);
  Reply send(HANDLE handle, driver_contract::Command command, driver_contract::CommandRecord record = {}) {
    return send(handle, driver_contract::commandCode(command), record);
  }

  sim::ParallelPortDriver& ports() { return rig_.machine().parallelPortDriver(); }

  test_support::DriverMachine rig_{"unit-shell-test"};
  FILE_OBJECT* openFile_ = nullptr;
};

}  // namespace drivers::common::testing
