/*
 * Builds a unit context wired by hand to a simulated parallel port and sends commands straight to
 * the engine's ioctl entry. The constructor installs the fixture's bus as the kernel's global one,
 * so only one fixture can be live at a time. A link mode must be selected with attach before
 * commands that reach the unit.
 */
#include "unit_fixture.h"

#include <vector>

#include "driver_contract/command_codes.h"
#include "driver_contract/scan_entry.h"
#include "drivers/common/engine/acq_status.h"
#include "drivers/common/link/link_ops.h"
#include "drivers/portable/tremolux/fifo.h"
#include "drivers/portable/tremolux/memories.h"
#include "kernel/bus.h"
#include "kernel/caller_buffers.h"

namespace drivers::portable::tremolux::testing {

UnitTest::UnitTest(const sim::TremoluxConfig& config) : port_(bus_, {}), sim_(config) {
  kernel::SetBus(&bus_);
  // The port is built before the simulated unit, so the two are joined here rather than in the
  // initializer list.
  port_.attach(&sim_);
  unit_.identity.driver = &driverState_;
  unit_.engine = std::make_unique<Tremolux>();
  for (std::size_t i = 0; i < common::kPortRegisterCount; ++i) {
    unit_.link.portRegister[i] = kBase + common::kPortRegisterOffsets[i];
  }
  unit_.link.log = &unit_.log();
  common::adcStatusInit(unit_.status, common::OsForm::Kernel);
  unit_.log().setMask(0xFFFFFFFF & ~0xFu);
}

// The event task goes first, while the link and port it may use still exist; the link is released
// while the unit is still attached. The global bus pointer is cleared before the bus member dies.
UnitTest::~UnitTest() {
  unit_.eventTask.destroy();
  common::vyxProtocol(unit_.link, common::protocol::kNone);
  port_.attach(nullptr);
  kernel::SetBus(nullptr);
}

bool UnitTest::attach(std::uint32_t mode) {
  unit_.link.configuredProtocol = mode;
  return common::vyxProtocol(unit_.link, mode) == mode;
}

// Taking the text consumes it, so a second call returns only what was logged since.
std::string UnitTest::logText() {
  std::string text(common::LogRing::kCapacity, '\0');
  text.resize(unit_.log().ring().take(text).copied);
  return text;
}

Record UnitTest::run(driver_contract::Command command, Record record) {
  entryIoctl(unit_, driver_contract::commandCode(command), record);
  return record;
}

Record UnitTest::configureEveryMillisecond(std::vector<driver_contract::ScanEntry> entries, std::uint32_t postCount) {
  // The record carries only this buffer's address, so the registration must last until the command
  // returns. PostCount counts samples over all channels: 20 with two entries is 10 scans.
  const kernel::ScopedCallerBuffer scan(entries.data(), entries.size() * sizeof(driver_contract::ScanEntry));
  return run(driver_contract::Command::ADC_CONFIG,
             Record::with({{driver_contract::AdcConfig::acqMode, 0},
                           {driver_contract::AdcConfig::postCount, postCount},
                           {driver_contract::AdcConfig::periodMs, 1},
                           {driver_contract::AdcConfig::scanSequence, scan.address()},
                           {driver_contract::AdcConfig::chanCount, static_cast<std::uint32_t>(entries.size())}}));
}

std::uint32_t UnitTest::configureTwoChannels() { return configureEveryMillisecond({{1, 0, 2}, {2, 1, 2}}, 20).errorCode(); }

void UnitTest::bringUpProcessor() {
  ASSERT_TRUE(attach()) << logText();
  ASSERT_EQ(nvrInitMainEEPROM(unit_, false), 0u) << logText();
  ASSERT_EQ(armInitDSPxxx(unit_), 0u);
}

sim::TremoluxConfig UnitTest::modelConfig(sim::TremoluxModel model) {
  sim::TremoluxConfig config;
  config.model = model;
  return config;
}

}  // namespace drivers::portable::tremolux::testing
