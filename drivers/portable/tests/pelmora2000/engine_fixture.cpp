#include "engine_fixture.h"

#include "kernel/caller_buffers.h"

namespace drivers::portable::pelmora2000::testing {

Record withWords(std::initializer_list<std::pair<int, std::uint32_t>> words) {
  Record record;
  for (auto [index, value] : words) record.word[index] = value;
  return record;
}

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

void EngineTest::TearDown() {
  if (up_) uninitializeAdc(unit_);
  unit_.eventTask.destroy();
  driverState_.log.setDebuggerSink({});
}

void EngineTest::bringUp() {
  ASSERT_TRUE(SynchronizeAndTestFPGA(unit_));
  ASSERT_TRUE(initializeAdc(unit_));
  up_ = true;
  fake_.clearTrace();
}

Record EngineTest::run(Command command, Record record) {
  entryIoctl(unit_, common::commandCode(command), record);
  return record;
}

std::string EngineTest::logText() {
  std::lock_guard guard(logLock_);
  return log_;
}

Record EngineTest::configure(const std::vector<Entry>& entries, std::uint32_t postCount, std::uint32_t ms,
                             std::uint32_t ns, std::uint32_t preCount) {
  std::vector<Entry> copy = entries;
  const kernel::ScopedCallerBuffer buffer(copy.data(), copy.size() * sizeof(Entry));
  return run(Command::ADC_CONFIG, withWords({{2, preCount},
                                             {3, postCount},
                                             {4, ms},
                                             {5, ns},
                                             {10, buffer.address()},
                                             {11, static_cast<std::uint32_t>(copy.size())}}));
}

}  // namespace drivers::portable::pelmora2000::testing
