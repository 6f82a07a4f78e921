// A host with a temporary registry and a bus with fake boards; the OSTRNE2K
// driver started from the engine library.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "driver_contract/command_codes.h"
#include "driver_contract/command_record.h"
#include "driver_contract/command_views.h"
#include "driver_contract/event_record.h"
#include "driver_contract/scan_entry.h"
#include "fake_board.h"
#include "kernel/client.h"
#include "sim/bus.h"
#include "testing/driver_machine.h"

namespace drivers::pci::testing {

class BoardDriverTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  FakeBoard& addBoard(const FakeBoardSettings& settings);
  NTSTATUS startDriver();
  HANDLE open(std::uint32_t index);
  driver_contract::CommandRecord send(HANDLE handle, std::uint32_t code, driver_contract::CommandRecord record = {});
  driver_contract::CommandRecord send(HANDLE handle, driver_contract::Command command,
                                      driver_contract::CommandRecord record = {}) {
    return send(handle, driver_contract::commandCode(command), record);
  }
  // A DWORD of a present-device key; nullopt when missing.
  std::optional<std::uint32_t> presentDword(const std::string& key, const char* value);
  bool presentKeyExists(const std::string& key);
  void createPresentKey(const std::string& key);

  sim::Bus& bus() { return rig_.machine().bus(); }

  test_support::DriverMachine rig_{"pci-driver-test"};
  std::vector<std::unique_ptr<FakeBoard>> boards_;
};

}  // namespace drivers::pci::testing
