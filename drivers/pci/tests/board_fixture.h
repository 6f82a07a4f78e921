// A host with a temporary registry and a bus with fake boards; the OSTRNE2K
// entry registered from the engine library.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "drivers/common/command_codes.h"
#include "drivers/common/command_record.h"
#include "drivers/common/command_views.h"
#include "drivers/common/event_record.h"
#include "drivers/common/scan_entry.h"
#include "fake_board.h"
#include "kernel/client.h"
#include "sim/bus.h"

namespace drivers::pci::testing {

class BoardDriverTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  FakeBoard& addBoard(const FakeBoardSettings& settings);
  NTSTATUS startDriver();
  HANDLE open(std::uint32_t index);
  common::CommandRecord send(HANDLE handle, std::uint32_t code, common::CommandRecord record = {});
  common::CommandRecord send(HANDLE handle, common::Command command, common::CommandRecord record = {}) {
    return send(handle, common::commandCode(command), record);
  }
  // A DWORD of a present-device key; nullopt when missing.
  std::optional<std::uint32_t> presentDword(const std::string& key, const char* value);
  bool presentKeyExists(const std::string& key);
  void createPresentKey(const std::string& key);

  std::filesystem::path folder_;
  sim::Bus bus_;
  std::vector<std::unique_ptr<FakeBoard>> boards_;
  std::vector<HANDLE> handles_;
};

}  // namespace drivers::pci::testing
