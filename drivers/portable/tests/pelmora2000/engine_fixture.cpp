/*
 * Wires a unit context to the fake's link operations and captures the driver's log, so tests drive
 * the engine through entryIoctl and check replies, registers and log text. SetUp prepares the
 * engine; a test stores the memory contents it wants found, calls bringUp and then sends commands.
 */
#include "engine_fixture.h"

#include "kernel/caller_buffers.h"

namespace drivers::portable::pelmora2000::testing {

void EngineTest::SetUp() {
  unit_.identity.driver = &driverState_;
  unit_.engine = std::make_unique<Pelmora2000>();
  unit_.link.ops = &FakeUnit::ops();
  unit_.link.configuredProtocol = 1;
  unit_.link.protocol = 1;
  unit_.link.online = 1;
  // Everything but the register trace and the test-data switches.
  driverState_.log.setMask(0x0197FDFF);
  driverState_.log.setDebuggerSink([this](std::string_view line) {
    std::lock_guard guard(logLock_);
    log_.append(line);
  });
  prepareEngine(unit_);
}

// The event task is destroyed before the sink goes, and the sink is removed here because it
// captures this fixture, whose log_ is destroyed before driverState_.
void EngineTest::TearDown() {
  if (up_) uninitializeAdc(unit_);
  unit_.eventTask.destroy();
  driverState_.log.setDebuggerSink({});
}

void EngineTest::bringUp() {
  ASSERT_TRUE(SynchronizeAndTestFPGA(unit_));
  ASSERT_TRUE(initializeAdc(unit_));
  up_ = true;
  // Drops the bring-up's own register traffic, so that tests see just what their commands wrote.
  fake_.clearTrace();
}

Record EngineTest::run(Command command, Record record) {
  entryIoctl(unit_, driver_contract::commandCode(command), record);
  return record;
}

std::string EngineTest::logText() {
  std::lock_guard guard(logLock_);
  return log_;
}

Record EngineTest::configure(const std::vector<ScanEntry>& entries, std::uint32_t postCount, std::uint32_t ms,
                             std::uint32_t ns, std::uint32_t preCount) {
  // The copy gives the buffer writable memory, and both live until run returns.
  std::vector<ScanEntry> copy = entries;
  const kernel::ScopedCallerBuffer buffer(copy.data(), copy.size() * sizeof(ScanEntry));
  return run(Command::ADC_CONFIG, Record::with({{AdcConfig::preCount, preCount},
                                                {AdcConfig::postCount, postCount},
                                                {AdcConfig::periodMs, ms},
                                                {AdcConfig::periodNs, ns},
                                                {AdcConfig::scanSequence, buffer.address()},
                                                {AdcConfig::chanCount, static_cast<std::uint32_t>(copy.size())}}));
}

}  // namespace drivers::portable::pelmora2000::testing
