// The driver's start and stop events and self-tests against the simulated
// board: hardware triggers (the digital input and the analog comparator
// through the trigger DACs), stops on a software trigger and on a level
// event, the combined self-test, and board numbering when a board fails.
#include <algorithm>
#include <array>
#include <vector>

#include "board_fixture.h"
#include "kernel/caller_buffers.h"
#include "sim/ostrane2000.h"
#include "testing/wait_until.h"

namespace drivers::pci::testing {
namespace {

using namespace driver_contract::record_views;
using driver_contract::Command;
using driver_contract::CommandRecord;

constexpr std::uint32_t kBipolar = 2;
using TriggerBlock = std::array<driver_contract::EventRecord, driver_contract::EventRecord::kMaxInBlock>;

class SimRunTest : public BoardDriverTest {
 protected:
  sim::Ostrane2000Board& plug(std::uint8_t device, int model = 0) {
    sim::Ostrane2000Config config;
    config.address = {0, device, 0};
    config.model = model;
    simBoards_.push_back(std::make_unique<sim::Ostrane2000Board>(bus(), config));
    return *simBoards_.back();
  }
  void TearDown() override {
    BoardDriverTest::TearDown();
    simBoards_.clear();
  }
  // The driver started on one board of `model`, opened.
  void openOne(int model = 0) {
    board_ = &plug(5, model);
    ASSERT_EQ(startDriver(), STATUS_SUCCESS);
    handle_ = open(0);
    ASSERT_NE(handle_, kernel::INVALID_HANDLE_VALUE);
  }

  // ADC_CONFIG of channel 0 alone with the trigger block given (the count
  // in its first record), post-start count `post`, period in ns.
  std::uint32_t configure(const TriggerBlock& groups, std::uint32_t post, std::uint32_t ns) {
    driver_contract::ScanEntry entry{0, 1, kBipolar};
    kernel::ScopedCallerBuffer list(&entry, sizeof entry);
    TriggerBlock block = groups;
    kernel::ScopedCallerBuffer blockBuffer(block.data(), sizeof block);
    CommandRecord record;
    record[AdcConfig::postCount] = post;
    record[AdcConfig::periodNs] = ns;
    record[AdcConfig::scanSequence] = list.address();
    record[AdcConfig::chanCount] = 1;
    record[AdcConfig::triggerBlock] = blockBuffer.address();
    return send(handle_, Command::ADC_CONFIG, record).errorCode();
  }
  // Arms and starts a transfer into `samples`.
  void armInto(std::vector<std::uint16_t>& samples, kernel::ScopedCallerBuffer& buffer) {
    ASSERT_EQ(send(handle_, Command::ADC_ARM).errorCode(), 0u);
    CommandRecord start;
    start[AdcStart::bufferSamples] = static_cast<std::uint32_t>(samples.size());
    start[AdcStart::buffer] = buffer.address();
    ASSERT_EQ(send(handle_, Command::ADC_START, start).errorCode(), 0u);
  }
  // ADC_STATUS until `done` holds of it, or the bound passes.
  template <typename Done>
  CommandRecord waitStatus(Done done) {
    CommandRecord status;
    const bool came = test_support::WaitUntil(
        [&] {
          CommandRecord wait;
          wait[AdcStatusChange::timeoutMs] = 20;  // the driver's status-change event ends each look early
          send(handle_, Command::ADC_STATUS_CHG, wait);
          status = send(handle_, Command::ADC_STATUS);
          return done(status) || status.errorCode() != 0;
        });
    if (!came) ADD_FAILURE() << "status never came";
    return status;
  }
  CommandRecord waitInactive() {
    return waitStatus([](const CommandRecord& s) { return (s[AdcStatus::status] & 1) == 0; });
  }

  std::vector<std::unique_ptr<sim::Ostrane2000Board>> simBoards_;
  sim::Ostrane2000Board* board_ = nullptr;
  HANDLE handle_ = nullptr;
};

// Group 0 as the start event (count 0): type, condition, level, hysteresis.
TriggerBlock startEvent(std::uint32_t type, std::uint32_t condition, std::uint32_t level = 0,
                        std::uint32_t hysteresis = 0) {
  TriggerBlock groups{};
  groups[0].type = type;
  groups[0].condition = condition;
  groups[0].level = level;
  groups[0].hysteresis = hysteresis;
  return groups;
}

// Count 2: group 1 an immediate start, group 2 the stop event.
TriggerBlock stopEvent(std::uint32_t type, std::uint32_t condition, std::uint32_t level = 0) {
  TriggerBlock groups{};
  groups[0].count = 2;
  groups[1].type = 0;
  groups[2].type = type;
  groups[2].condition = condition;
  groups[2].level = level;
  return groups;
}

TEST_F(SimRunTest, DigitalHardwareTriggerStartsTheRun) {
  openOne();
  ASSERT_EQ(configure(startEvent(4, 0), 50, 20'000), 0u);
  std::vector<std::uint16_t> samples(50, 0xDEAD);
  kernel::ScopedCallerBuffer buffer(samples.data(), samples.size() * 2);
  armInto(samples, buffer);
  // Armed and waiting: nothing is scanned before the trigger.
  const CommandRecord waiting = send(handle_, Command::ADC_STATUS);
  EXPECT_EQ(waiting[AdcStatus::status] & 3, 1u) << "active, not triggered";
  EXPECT_EQ(board_->scansAcquired(), 0u);
  board_->fireHardwareTrigger();
  const CommandRecord status = waitInactive();
  EXPECT_EQ(status.errorCode(), 0u);
  EXPECT_EQ(status[AdcStatus::transferred], 50u);
  EXPECT_TRUE(std::all_of(samples.begin(), samples.end(),
                          [](std::uint16_t s) { return s == sim::defaultInputLevel(0); }));
}

TEST_F(SimRunTest, AnalogHardwareTriggerFiresWhereTheCalibratedThresholdSays) {
  openOne();
  // A ramp of one 12-bit code per scan: code i at scan i.
  sim::InputSignal ramp{.kind = sim::InputSignal::Kind::Ramp, .level = 0, .step = 16};
  board_->setInputSignal(0, ramp);
  // Level and hysteresis in 1/65,536 of full scale through the factory
  // trigger constants (0x010, 0xFF0): threshold code 0x801, hysteresis 0x408.
  ASSERT_EQ(configure(startEvent(5, 0, 0x8000, 0x4000), 40, 20'000), 0u);
  std::vector<std::uint16_t> samples(40);
  kernel::ScopedCallerBuffer buffer(samples.data(), samples.size() * 2);
  armInto(samples, buffer);
  EXPECT_EQ(board_->triggerThreshold(), 0x801);
  EXPECT_EQ(board_->triggerHysteresis(), 0x408);
  const CommandRecord status = waitInactive();
  EXPECT_EQ(status.errorCode(), 0u);
  ASSERT_EQ(status[AdcStatus::transferred], 40u);
  // The comparator fires on code 0x802, the first above the threshold; the
  // run begins with the next sample.
  for (std::uint16_t j = 0; j < 40; ++j) EXPECT_EQ(samples[j], (0x803 + j) * 16) << j;
}

TEST_F(SimRunTest, AnalogTriggerTakesTheTriggerConstantsOfItsPolarity) {
  openOne();
  // Distinct constants per entry (CoSetTrigDacConstants; the DAC selection
  // 0 threshold polarity 1, 1 hysteresis polarity 1, 2 threshold polarity 0,
  // 3 hysteresis polarity 0).
  const std::array<std::array<std::uint32_t, 3>, 4> constants = {{
      {0, 0x100, 0xE00}, {1, 0x200, 0xA00}, {2, 0x010, 0xFF0}, {3, 0x000, 0xFFF}}};
  for (const auto& [which, offset, gain] : constants) {
    CommandRecord set;
    set[CalConfig::operation] = 11;
    set[CalConfig::dacSelection] = which;
    set[CalConfig::offsetConstant] = offset;
    set[CalConfig::gainConstant] = gain;
    ASSERT_EQ(send(handle_, Command::CAL_CONFIG, set).errorCode(), 0u);
  }
  struct Case {
    std::uint32_t condition;
    std::uint16_t threshold, hysteresis;
  };
  // Conditions 0 and 2 are polarity 0, 1 and 3 polarity 1; level 0x8000,
  // hysteresis 0x4000 of full scale.
  for (const Case& c : {Case{0, 0x801, 0x400}, Case{1, 0x781, 0x801}}) {
    SCOPED_TRACE(c.condition);
    ASSERT_EQ(configure(startEvent(5, c.condition, 0x8000, c.condition == 0 ? 0x4000 : 0xC000), 40, 20'000), 0u);
    std::vector<std::uint16_t> samples(40);
    kernel::ScopedCallerBuffer buffer(samples.data(), samples.size() * 2);
    armInto(samples, buffer);
    EXPECT_EQ(board_->triggerThreshold(), c.threshold);
    EXPECT_EQ(board_->triggerHysteresis(), c.hysteresis);
    send(handle_, Command::ADC_DISARM);
    send(handle_, Command::ADC_STOP);
  }
}

TEST_F(SimRunTest, SoftwareTriggerStopsTheRunAtTheScanItNoted) {
  openOne();
  ASSERT_EQ(configure(stopEvent(1, 0), 1, 20'000), 0u);
  std::vector<std::uint16_t> samples(100'000, 0xDEAD);
  kernel::ScopedCallerBuffer buffer(samples.data(), samples.size() * 2);
  armInto(samples, buffer);
  waitStatus([](const CommandRecord& s) { return s[AdcStatus::transferred] >= 100; });
  send(handle_, Command::ADC_SOFTTRIG);
  const CommandRecord status = waitInactive();
  EXPECT_EQ(status.errorCode(), 0u);
  const std::uint32_t delivered = status[AdcStatus::transferred];
  EXPECT_GE(delivered, 100u);
  EXPECT_LE(delivered, board_->scansAcquired());
  EXPECT_LT(delivered, samples.size()) << "the run stopped";
  EXPECT_EQ(samples[delivered - 1], sim::defaultInputLevel(0));
  EXPECT_EQ(samples[delivered], 0xDEAD);
}

TEST_F(SimRunTest, LevelEventStopsTheRunOnTheScanThatCrossed) {
  openOne();
  board_->setInputSignal(0, sim::InputSignal{.kind = sim::InputSignal::Kind::Ramp, .level = 0, .step = 1});
  ASSERT_EQ(configure(stopEvent(6, 2, 1000), 1, 20'000), 0u);  // stop above 1,000
  std::vector<std::uint16_t> samples(5000, 0xDEAD);
  kernel::ScopedCallerBuffer buffer(samples.data(), samples.size() * 2);
  armInto(samples, buffer);
  const CommandRecord status = waitInactive();
  EXPECT_EQ(status.errorCode(), 0u);
  ASSERT_EQ(status[AdcStatus::transferred], 1002u) << "scans 0 to 1,001: the crossing scan is the last";
  EXPECT_EQ(samples[1001], 1001);
  EXPECT_EQ(samples[1002], 0xDEAD);
}

// ADC_CONFIG of the entries, immediate start, stop after `post` scans.

class SimScanTest : public SimRunTest {
 protected:
  void SetUp() override {
    SimRunTest::SetUp();
    openOne();
  }
  std::uint32_t configureEntries(std::vector<driver_contract::ScanEntry> entries, std::uint32_t post, std::uint32_t ms,
                                 std::uint32_t ns, std::uint32_t clock = 0) {
    kernel::ScopedCallerBuffer list(entries.data(), entries.size() * sizeof(driver_contract::ScanEntry));
    CommandRecord record;
    record[AdcConfig::postCount] = post * static_cast<std::uint32_t>(entries.size());
    record[AdcConfig::periodMs] = ms;
    record[AdcConfig::periodNs] = ns;
    record[AdcConfig::scanSequence] = list.address();
    record[AdcConfig::chanCount] = static_cast<std::uint32_t>(entries.size());
    record[AdcConfig::clockSource] = clock;
    return send(handle_, Command::ADC_CONFIG, record).errorCode();
  }
  // A run of `scans` of the configured entries into a buffer; the samples.
  std::vector<std::uint16_t> run(std::size_t samples) {
    std::vector<std::uint16_t> buffer(samples, 0xDEAD);
    kernel::ScopedCallerBuffer registered(buffer.data(), buffer.size() * 2);
    armInto(buffer, registered);
    const CommandRecord status = waitInactive();
    EXPECT_EQ(status.errorCode(), 0u);
    EXPECT_EQ(status[AdcStatus::transferred], samples);
    return buffer;
  }
};

constexpr std::uint32_t kCounterEntry = driver_contract::scan_kind::kCounter;

// Bit 18 of a counter entry keeps its count running from scan to scan;
// without it the board clears the counter at each scan's read.
TEST_F(SimScanTest, ScannedCounterCountsItsInputBetweenScansOrPerScan) {
  constexpr std::uint32_t kKeepCounting = 1u << 18;
  board_->setCounterClock(0, 1000);  // one pulse per 100-us scan
  ASSERT_EQ(configureEntries({{1, 1, kBipolar}, {0, 0, kCounterEntry | kKeepCounting}}, 40, 0, 100'000), 0u);
  std::vector<std::uint16_t> samples = run(80);
  for (std::size_t j = 1; j < 40; ++j) {
    EXPECT_EQ(samples[2 * j], sim::defaultInputLevel(1)) << j;
    EXPECT_EQ(static_cast<std::uint16_t>(samples[2 * j + 1] - samples[2 * j - 1]), 1) << j;
  }
  ASSERT_EQ(configureEntries({{1, 1, kBipolar}, {0, 0, kCounterEntry}}, 40, 0, 100'000), 0u);
  samples = run(80);
  for (std::size_t j = 1; j < 40; ++j) EXPECT_EQ(samples[2 * j + 1], 1) << j;
}

TEST_F(SimScanTest, ExpansionChannelsReadThroughTheirModule) {
  board_->setExpansionSignal(53, sim::InputSignal{.level = 0x1234});  // main channel 2, local 5
  ASSERT_EQ(configureEntries({{53, 1, kBipolar}, {54, 1, kBipolar}, {3, 1, kBipolar}}, 10, 1, 0), 0u);
  const std::vector<std::uint16_t> samples = run(30);
  for (std::size_t j = 0; j < 10; ++j) {
    EXPECT_EQ(samples[3 * j], 0x1234) << j;
    EXPECT_EQ(samples[3 * j + 1], sim::defaultExpansionLevel(54)) << j;
    EXPECT_EQ(samples[3 * j + 2], sim::defaultInputLevel(3)) << j;
  }
}

TEST_F(SimScanTest, ExternalClockPacesTheScansNotThePeriod) {
  board_->setExternalClock(sim::Ostrane2000Clock::Acquisition, 1000);  // 100 us
  // A period of 1 s would take 50 s on the pacer.
  ASSERT_EQ(configureEntries({{2, 1, kBipolar}}, 50, 1000, 0, 3), 0u);
  const std::vector<std::uint16_t> samples = run(50);
  EXPECT_EQ(samples.back(), sim::defaultInputLevel(2));
}

TEST_F(SimRunTest, ExternalOutputClockPacesAStaticOutput) {
  openOne();
  board_->setExternalClock(sim::Ostrane2000Clock::Output, 1000);  // 100 us
  std::vector<std::uint16_t> pattern(25);
  for (std::uint16_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<std::uint16_t>(0x300 + i);
  kernel::ScopedCallerBuffer buffer(pattern.data(), pattern.size() * 2);
  ASSERT_EQ(send(handle_, Command::DAC_MODE,
                 CommandRecord::with({{DacMode::group, 0}, {DacMode::channel, 1}, {DacMode::mode, 1}}))
                .errorCode(),
            0u);
  ASSERT_EQ(send(handle_, Command::DAC_START,
                 CommandRecord::with({{DacStart::group, 0},
                                      {DacStart::channel, 1},
                                      {DacStart::samples, 25},
                                      {DacStart::buffer, buffer.address()}}))
                .errorCode(),
            0u);
  // 50 updates at a period of 1 s would take 50 s on the output pacer.
  ASSERT_EQ(send(handle_, Command::DAC_CONFIG,
                 CommandRecord::with({{DacConfig::mode, 0},
                                      {DacConfig::updateCount, 50},
                                      {DacConfig::periodMs, 1000},
                                      {DacConfig::clockSource, 3}}))
                .errorCode(),
            0u);
  ASSERT_EQ(send(handle_, Command::DAC_ARM, CommandRecord::with({})).errorCode(), 0u);
  CommandRecord status;
  test_support::WaitUntil([&] {
    status = send(handle_, Command::DAC_STATUS);
    return (status[DacStatus::status] & 1) == 0 || status.errorCode() != 0;
  });
  EXPECT_EQ(status.errorCode(), 0u);
  EXPECT_EQ(status[DacStatus::samplesOutput], 50u);
  const std::vector<std::uint16_t> history = board_->dacHistory(1);
  ASSERT_GE(history.size(), 50u);
  EXPECT_TRUE(std::equal(pattern.begin(), pattern.end(), history.begin()));
  EXPECT_EQ(board_->dac(1), pattern.back());
}

TEST_F(SimRunTest, CombinedSelfTestRunsTheBoardsInputAndOutputPaths) {
  struct Case {
    const char* what;
    int model;
    bool stall;
    std::uint32_t failed;  // the test's result
  };
  const Case cases[] = {
      {"analog in and out", 0, false, 0},
      {"analog in and out, DMA stalled", 0, true, 1},
      {"digital in and out only", 2, false, 0},
      {"analog out only", 3, false, 0},
      {"analog out only, DMA stalled", 3, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    openOne(c.model);
    board_->setFault(sim::Ostrane2000Fault::DmaStall, c.stall);
    CommandRecord record;
    record[VyxTest::test] = 2;
    record = send(handle_, Command::VYX_TEST, record);
    EXPECT_EQ(record.errorCode(), 0u);
    EXPECT_EQ(record[VyxTest::ran], 1u);
    EXPECT_EQ(record[VyxTest::result], c.failed);
    TearDown();
    SetUp();
  }
}

TEST_F(SimRunTest, ABoardThatFailsToStartKeepsKeysAndDevicesOnOneNumbering) {
  plug(3).setFault(sim::Ostrane2000Fault::FpgaNeverDone, true);
  plug(5);
  plug(7);
  ASSERT_EQ(startDriver(), STATUS_SUCCESS);
  EXPECT_FALSE(presentKeyExists("Ostrne2K0"));
  EXPECT_EQ(open(0), kernel::INVALID_HANDLE_VALUE);
  for (std::uint32_t n : {1u, 2u}) {
    const std::string key = "Ostrne2K" + std::to_string(n);
    const std::optional<std::uint32_t> location = presentDword(key, "Location");
    ASSERT_TRUE(location.has_value()) << key;
    // \\.\ostrne2K<n> is the board the key describes.
    const HANDLE handle = open(n);
    ASSERT_NE(handle, kernel::INVALID_HANDLE_VALUE) << n;
    CommandRecord record;
    record[VyxTest::test] = 0;
    EXPECT_EQ(send(handle, Command::VYX_TEST, record)[VyxTest::result], *location) << key;
  }
  EXPECT_EQ(presentDword("Ostrne2K2", "Location"), 7u);
}

}  // namespace
}  // namespace drivers::pci::testing
