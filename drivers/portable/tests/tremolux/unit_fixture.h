// The Tremolux engine on a simulated unit behind a simulated parallel port:
// a unit context as the shell hands it over at open, the link selected in a
// mode, and the engine's operations called directly.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "driver_contract/scan_entry.h"
#include "drivers/common/link/link_ops.h"
#include "drivers/common/shell/unit_context.h"
#include "drivers/portable/tremolux/driver.h"
#include "drivers/portable/tremolux/handlers.h"
#include "sim/bus.h"
#include "sim/parallel_port.h"
#include "sim/tremolux.h"

namespace drivers::portable::tremolux::testing {

class UnitTest : public ::testing::Test {
 protected:
  static constexpr std::uint32_t kBase = 0x378;

  explicit UnitTest(const sim::TremoluxConfig& config = {});
  ~UnitTest() override;

  // Selects the link mode; false when the unit did not attach.
  bool attach(std::uint32_t mode = common::protocol::kEcp);
  // The log's unread text.
  std::string logText();
  // Attaches, reads the main EEPROM and starts the signal processor: where
  // the program, module and FIFO tests begin. Failures end the test.
  void bringUpProcessor();
  // The simulated unit of one model, every other setting its default.
  static sim::TremoluxConfig modelConfig(sim::TremoluxModel model);
  Record run(driver_contract::Command command, Record record = {});
  // ADC_CONFIG of a mode-0 run with an immediate start: the entries scanned
  // every millisecond, PostCount samples.
  Record configureEveryMillisecond(std::vector<driver_contract::ScanEntry> entries, std::uint32_t postCount);
  // ADC_CONFIG of channel 1 at gain code 0 and channel 2 at gain code 1,
  // both bipolar, 20 samples at 1 ms; the answer's error code.
  std::uint32_t configureTwoChannels();

  sim::Bus bus_;
  sim::ParallelPort port_;
  sim::Tremolux sim_;
  common::UnitDriverState driverState_{tremoluxFamily()};
  std::unique_ptr<common::UnitDeviceContext> holder_ = std::make_unique<common::UnitDeviceContext>();
  common::UnitDeviceContext& unit_ = *holder_;
};

}  // namespace drivers::portable::tremolux::testing
