// The generated programs on the simulated unit's processor: the pacer's
// interrupts run the sample routines, the front end follows the scan slots
// of the parameter block, and the channels' samples reach the FIFO.
#include <chrono>
#include <thread>
#include <vector>

#include "drivers/common/link/link_ops.h"
#include "drivers/portable/tremolux/fifo.h"
#include "drivers/portable/tremolux/handlers.h"
#include "program_checks.h"

namespace drivers::portable::tremolux::testing {
namespace {

class ProgramRun512 : public UnitTest {
 protected:
  ProgramRun512() : UnitTest(modelConfig(sim::TremoluxModel::T512)) {}
  void SetUp() override {
    bringUpProcessor();
    if (HasFatalFailure()) return;
    adcFifoTypeAndSize(unit_);
  }
  AcqSettings& acq() { return engineOf(unit_).acq; }
  void configure(std::uint32_t postCount, std::uint32_t periodNs, const std::vector<std::uint16_t>& channels) {
    acq().mode = 0;
    acq().postCount = postCount;
    acq().post = {0, periodNs};
    acq().chanCount = static_cast<std::uint32_t>(channels.size());
    std::size_t i = 0;
    for (std::uint16_t c : channels) acq().scan[i++] = {c, 0, true, 0};
  }
  // An immediate start: trigger mode 0, then the sample clock.
  void start() {
    writeRegister(unit_, reg::kTriggerFlags, 0);
    writeRegister(unit_, reg::kControl, 0);
    flushingRead(unit_);
    writeRegister(unit_, reg::kControl, 1);
    flushingRead(unit_);
  }
  // Waits (bounded) for the program to end the run; the FIFO's words.
  std::vector<std::uint16_t> runToEnd(std::chrono::seconds bound = std::chrono::seconds(5)) {
    const auto until = std::chrono::steady_clock::now() + bound;
    while ((readRegister(unit_, reg::kStatus) & fifo::kIdle) == 0 && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::vector<std::uint16_t> words(sim_.fifoLevel());
    common::linkReadFifo(unit_.link, words);
    return words;
  }
};

TEST_F(ProgramRun512, ScansAlternateTheChannelsLevelsUntilThePostCount) {
  configure(200, 100'000, {1, 2});
  ASSERT_EQ(armBuildProgram512(unit_), 0u);
  start();
  const std::vector<std::uint16_t> words = runToEnd();
  ASSERT_FALSE(sim_.processorFault()) << *sim_.processorFault();
  ASSERT_EQ(words.size(), 200u) << "100 scans of two channels";
  for (std::size_t i = 0; i < words.size(); ++i)
    EXPECT_EQ(words[i], sim::defaultInputLevel(i % 2 == 0 ? 1 : 2)) << "sample " << i;
}

TEST_F(ProgramRun512, RampsAdvanceOneStepPerScan) {
  configure(30, 20'000, {3, 1, 5});
  sim_.setInputSignal(1, {sim::InputSignal::Kind::Ramp, 100, 7, 0, 100});
  sim_.setInputSignal(5, {sim::InputSignal::Kind::Level, 0x1234, 1, 0, 100});
  ASSERT_EQ(armBuildProgram512(unit_), 0u);
  start();
  const std::vector<std::uint16_t> words = runToEnd();
  ASSERT_FALSE(sim_.processorFault()) << *sim_.processorFault();
  ASSERT_EQ(words.size(), 30u);
  for (std::size_t scan = 0; scan < 10; ++scan) {
    EXPECT_EQ(words[3 * scan], sim::defaultInputLevel(3));
    EXPECT_EQ(words[3 * scan + 1], 100 + 7 * scan);
    EXPECT_EQ(words[3 * scan + 2], 0x1234);
  }
}

// A scan count past 10,000 is split over two counters: the setup routine
// leaves the outer part on the processor's count stack, and the monitor's
// next routine call keeps it there, so the run takes every scan asked
// rather than ending complete after the inner part (5,000 here).
TEST_F(ProgramRun512, AScanCountSplitOverTwoCountersRunsWhole) {
  constexpr std::uint32_t kScans = 25'000;
  configure(kScans, 3'000, {1});
  ASSERT_EQ(armBuildProgram512(unit_), 0u);
  EXPECT_EQ(sim_.dataMemory(0x38FA), 5'000);
  EXPECT_EQ(sim_.dataMemory(0x38F2), 3);
  start();
  const std::vector<std::uint16_t> words = runToEnd(std::chrono::seconds(60));
  ASSERT_FALSE(sim_.processorFault()) << *sim_.processorFault();
  EXPECT_EQ(words.size(), kScans);
}

// At the fastest pace a scan's slots fill the whole period (no pacing wait
// between scans); every scan asked still comes back, as one microsecond
// longer.
TEST_F(ProgramRun512, EveryScanComesBackAtTheShortestPeriodAndJustAbove) {
  struct Case {
    std::vector<std::uint16_t> channels;
    std::uint32_t periodNs;
  };
  constexpr std::uint32_t kScans = 200;
  const std::vector<Case> cases = {{{1}, 1'000}, {{1}, 2'000}, {{1, 2}, 2'000}, {{1, 2}, 3'000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.channels.size() << " inputs at " << c.periodNs << " ns");
    configure(kScans * static_cast<std::uint32_t>(c.channels.size()), c.periodNs, c.channels);
    ASSERT_EQ(armBuildProgram512(unit_), 0u);
    start();
    const std::vector<std::uint16_t> words = runToEnd();
    ASSERT_FALSE(sim_.processorFault()) << *sim_.processorFault();
    EXPECT_NE(readRegister(unit_, reg::kStatus) & fifo::kIdle, 0u) << "the run ended";
    EXPECT_EQ(words.size(), kScans * c.channels.size());
    if (words.size() != kScans * c.channels.size()) continue;
    for (std::size_t i = 0; i < words.size(); ++i)
      EXPECT_EQ(words[i], sim::defaultInputLevel(c.channels[i % c.channels.size()])) << "sample " << i;
  }
}

}  // namespace
}  // namespace drivers::portable::tremolux::testing
