// The driver against the simulated Ostrane/2000 board: discovery, FPGA
// loading, the acquisition configuration and a run through the DMA ring.
#include <algorithm>
#include <thread>

#include "board_fixture.h"
#include "drivers/pci/registers.h"
#include "kernel/caller_buffers.h"
#include "kernel/clock.h"
#include "sim/ostrane2000.h"
#include "testing/wait_until.h"

namespace drivers::pci::testing {
namespace {

using namespace driver_contract::record_views;
using driver_contract::Command;
using driver_contract::CommandRecord;

class SimBoardTest : public BoardDriverTest {
 protected:
  sim::Ostrane2000Board& plug(std::uint8_t bus, std::uint8_t device, std::uint32_t serial = 20001) {
    sim::Ostrane2000Config config;
    config.address = {bus, device, 0};
    config.serialNumber = serial;
    simBoards_.push_back(std::make_unique<sim::Ostrane2000Board>(BoardDriverTest::bus(), config));
    return *simBoards_.back();
  }
  void TearDown() override {
    BoardDriverTest::TearDown();
    simBoards_.clear();
  }
  std::vector<std::unique_ptr<sim::Ostrane2000Board>> simBoards_;
};

TEST_F(SimBoardTest, BoardsOnBuses0And2GiveKeysAndDevices) {
  plug(2, 7, 222);
  plug(0, 5, 111);
  ASSERT_EQ(startDriver(), STATUS_SUCCESS);
  EXPECT_EQ(presentDword("Ostrne2K0", "Location"), 5u);
  EXPECT_EQ(presentDword("Ostrne2K1", "Location"), (2u << 16) | 7u);
  EXPECT_EQ(presentDword("Ostrne2K0", "SerialNumber"), 111u);
  EXPECT_EQ(presentDword("Ostrne2K1", "SerialNumber"), 222u);
  EXPECT_NE(open(0), kernel::INVALID_HANDLE_VALUE);
  EXPECT_NE(open(1), kernel::INVALID_HANDLE_VALUE);
}

TEST_F(SimBoardTest, DoneOnTheSecondPassLoadsAfterOneRetryAndEndsWithResetAndReload) {
  sim::Ostrane2000Board& board = plug(0, 5);
  board.setFault(sim::Ostrane2000Fault::FpgaDoneSecondPass, true);
  board.setTracing(true);
  ASSERT_EQ(startDriver(), STATUS_SUCCESS);
  EXPECT_TRUE(board.fpgaConfigured());
  EXPECT_EQ(board.progPulses(), 2);
  std::vector<std::uint32_t> controlWrites;
  for (const sim::BoardAccess& access : board.trace()) {
    if (access.window == sim::BoardAccess::Window::Bridge && access.write && access.offset == bridge::kControl) {
      controlWrites.push_back(access.value);
    }
  }
  const std::vector<std::uint32_t> tail = {0xC000767E, 0x8000767E, 0x8000767E, 0xA000767E, 0x8000767E};
  ASSERT_GE(controlWrites.size(), tail.size());
  EXPECT_TRUE(std::equal(tail.begin(), tail.end(), controlWrites.end() - tail.size()));
}

TEST_F(SimBoardTest, PositiveReferenceReachesTheBoard) {
  sim::Ostrane2000Board& board = plug(0, 5);
  ASSERT_EQ(startDriver(), STATUS_SUCCESS);
  const HANDLE handle = open(0);
  CommandRecord record;
  record[DspCommand::operation] = 3;
  record[DspCommand::value] = 0x90;
  send(handle, Command::DEV_DSP_CMDS, record);
  EXPECT_EQ(board.referenceDac(true), 0x90);
}

// An opened simulated board and helpers for configuration records.
class SimAcquisitionTest : public SimBoardTest {
 protected:
  void SetUp() override {
    SimBoardTest::SetUp();
    board_ = &plug(0, 5);
    ASSERT_EQ(startDriver(), STATUS_SUCCESS);
    handle_ = open(0);
    ASSERT_NE(handle_, kernel::INVALID_HANDLE_VALUE);
  }
  // ADC_CONFIG of the entries, immediate start, stop after postScans.
  CommandRecord configure(const std::vector<driver_contract::ScanEntry>& entries, std::uint32_t postScans,
                          std::uint32_t ms, std::uint32_t ns, std::uint32_t chanCount = 0) {
    entries_ = entries;
    entries_.resize(entries.size() + 1);  // a spare entry past the last
    kernel::ScopedCallerBuffer list(entries_.data(), entries_.size() * sizeof(driver_contract::ScanEntry));
    CommandRecord record;
    record[AdcConfig::postCount] = postScans * static_cast<std::uint32_t>(entries.size());
    record[AdcConfig::periodMs] = ms;
    record[AdcConfig::periodNs] = ns;
    record[AdcConfig::scanSequence] = list.address();
    record[AdcConfig::chanCount] = chanCount != 0 ? chanCount : static_cast<std::uint32_t>(entries.size());
    return send(handle_, Command::ADC_CONFIG, record);
  }
  // ADC_STATUS until the acquisition is no longer active (bounded).
  CommandRecord waitInactive() {
    CommandRecord status;
    const bool ended = test_support::WaitUntil([&] {
      CommandRecord wait;
      wait[AdcStatusChange::timeoutMs] = 20;  // the driver's status-change event ends each look early
      send(handle_, Command::ADC_STATUS_CHG, wait);
      status = send(handle_, Command::ADC_STATUS);
      return (status[AdcStatus::status] & 1) == 0 || status.errorCode() != 0;
    });
    if (!ended) ADD_FAILURE() << "acquisition still active";
    return status;
  }
  sim::Ostrane2000Board* board_ = nullptr;
  HANDLE handle_ = nullptr;
  std::vector<driver_contract::ScanEntry> entries_;
};

constexpr std::uint32_t kBipolar = 2;
constexpr std::uint32_t kDifferential = 8;

TEST_F(SimAcquisitionTest, ConfigurationErrorsAsATable) {
  struct Case {
    const char* what;
    std::vector<driver_contract::ScanEntry> entries;
    std::uint32_t ms, ns, chanCount, error;
  };
  const Case cases[] = {
      {"513 channels", {{0, 1, kBipolar}}, 1, 0, 513, 17},
      {"gain 7", {{0, 7, kBipolar}}, 1, 0, 0, 20},
      {"unipolar gain 0", {{0, 0, 0}}, 1, 0, 0, 20},
      {"differential channel 8", {{8, 1, kBipolar | kDifferential}}, 1, 0, 0, 124},
      {"channel 272", {{272, 1, kBipolar}}, 1, 0, 0, 16},
      {"0 ms 4,999 ns", {{0, 1, kBipolar}}, 0, 4999, 0, 65},
      {"unknown kind", {{0, 0, 0x1001}}, 1, 0, 0, 129},
      {"10-us counter pair", {{0, 0, 0x401 | 0x800100}, {2, 0, 0x801 | 0x800100}}, 1, 0, 0, 0},
      {"10-us plain counter", {{1, 0, 0x201 | 0x800100}}, 1, 0, 0, 0},
      {"valid", {{0, 1, kBipolar}, {17, 5, kBipolar}}, 1, 0, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(configure(c.entries, 10, c.ms, c.ns, c.chanCount).errorCode(), c.error) << c.what;
  }
  // A failed configuration leaves the board unconfigured.
  configure({{0, 7, kBipolar}}, 10, 1, 0);
  EXPECT_EQ(send(handle_, Command::ADC_ARM).errorCode(), 134u);
}

TEST_F(SimAcquisitionTest, PeriodIsCutToWholeMicrosecondsAndRaisedToTheMinimum) {
  const CommandRecord cut = configure({{0, 1, kBipolar}}, 10, 1, 1234);
  EXPECT_EQ(cut.errorCode(), 0u);
  EXPECT_EQ(cut[AdcConfig::periodMs], 1u);
  EXPECT_EQ(cut[AdcConfig::periodNs], 1000u);
  const CommandRecord raised = configure({{0, 1, kBipolar}, {1, 1, kBipolar}, {2, 1, kBipolar}}, 10, 0, 5000);
  EXPECT_EQ(raised[AdcConfig::periodMs], 0u);
  EXPECT_EQ(raised[AdcConfig::periodNs], 15000u);
}

TEST_F(SimAcquisitionTest, StopAfter100ScansDeliversTheChannelsLevelsInScanOrder) {
  ASSERT_EQ(configure({{3, 1, kBipolar}, {1, 1, kBipolar}}, 100, 0, 100'000).errorCode(), 0u);
  std::vector<std::uint16_t> samples(1000, 0xDEAD);
  kernel::ScopedCallerBuffer buffer(samples.data(), samples.size() * 2);
  ASSERT_EQ(send(handle_, Command::ADC_ARM).errorCode(), 0u);
  CommandRecord start;
  start[AdcStart::bufferSamples] = 1000;
  start[AdcStart::buffer] = buffer.address();
  ASSERT_EQ(send(handle_, Command::ADC_START, start).errorCode(), 0u);
  const CommandRecord status = waitInactive();
  EXPECT_EQ(status.errorCode(), 0u);
  EXPECT_EQ(status[AdcStatus::transferred], 200u);
  EXPECT_EQ(status[AdcStatus::status] & 1, 0u);
  for (std::size_t i = 0; i < 200; ++i) {
    ASSERT_EQ(samples[i], sim::defaultInputLevel(i % 2 == 0 ? 3 : 1)) << i;
  }
  EXPECT_EQ(samples[200], 0xDEAD);
}

// Host time 10,000 times slower than real time and the board's time as
// much faster than host time: the board runs in real time while the
// driver's 10 ms poll comes every 100 s. Restored however the test ends.
class FarOffPoll {
 public:
  FarOffPoll() {
    kernel::SetTimeScale(1e-4);
    kernel::SetHardwareTimeFactor(1e4);
  }
  ~FarOffPoll() {
    kernel::SetTimeScale(1.0);
    kernel::SetHardwareTimeFactor(1.0);
  }
  FarOffPoll(const FarOffPoll&) = delete;
  FarOffPoll& operator=(const FarOffPoll&) = delete;
};

TEST_F(SimAcquisitionTest, TheBoardsInterruptsMoveARunLongerThanTheRingWithoutThePoll) {
  // 100,000 scans of two channels, 20 us apart: two seconds of scans, 1.5 rings.
  constexpr std::uint32_t kScans = 100'000;
  ASSERT_EQ(configure({{3, 1, kBipolar}, {1, 1, kBipolar}}, kScans, 0, 20'000).errorCode(), 0u);
  std::vector<std::uint16_t> samples(2 * kScans + 2, 0xDEAD);
  kernel::ScopedCallerBuffer buffer(samples.data(), samples.size() * 2);
  {
    FarOffPoll farOff;
    ASSERT_EQ(send(handle_, Command::ADC_ARM).errorCode(), 0u);
    CommandRecord start;
    start[AdcStart::bufferSamples] = static_cast<std::uint32_t>(samples.size());
    start[AdcStart::buffer] = buffer.address();
    ASSERT_EQ(send(handle_, Command::ADC_START, start).errorCode(), 0u);
    // Plain status reads: a status-change wait would last host time.
    CommandRecord status;
    EXPECT_TRUE(test_support::WaitUntil(
        [&] {
          status = send(handle_, Command::ADC_STATUS);
          return (status[AdcStatus::status] & 1) == 0 || status.errorCode() != 0;
        },
        std::chrono::seconds(60)))
        << "the run is still active";
    EXPECT_EQ(status.errorCode(), 0u);
    EXPECT_EQ(status[AdcStatus::transferred], 2 * kScans);
  }
  for (std::size_t i = 0; i < 2 * kScans; ++i) {
    ASSERT_EQ(samples[i], sim::defaultInputLevel(i % 2 == 0 ? 3 : 1)) << i;
  }
  EXPECT_EQ(samples[2 * kScans], 0xDEAD);
}

TEST_F(SimAcquisitionTest, AFullBufferLeavesTheRestPending) {
  ASSERT_EQ(configure({{0, 1, kBipolar}, {1, 1, kBipolar}}, 25, 0, 100'000).errorCode(), 0u);
  std::vector<std::uint16_t> small(20);
  kernel::ScopedCallerBuffer smallBuffer(small.data(), small.size() * 2);
  ASSERT_EQ(send(handle_, Command::ADC_ARM).errorCode(), 0u);
  CommandRecord start;
  start[AdcStart::bufferSamples] = 20;
  start[AdcStart::buffer] = smallBuffer.address();
  ASSERT_EQ(send(handle_, Command::ADC_START, start).errorCode(), 0u);
  EXPECT_EQ(waitInactive()[AdcStatus::transferred], 20u);
  // The next transfer gets the 15 pending scans at once.
  std::vector<std::uint16_t> large(100);
  kernel::ScopedCallerBuffer largeBuffer(large.data(), large.size() * 2);
  start[AdcStart::bufferSamples] = 100;
  start[AdcStart::buffer] = largeBuffer.address();
  ASSERT_EQ(send(handle_, Command::ADC_START, start).errorCode(), 0u);
  EXPECT_EQ(send(handle_, Command::ADC_STATUS)[AdcStatus::transferred], 30u);
  EXPECT_EQ(large[29], sim::defaultInputLevel(1));
}

TEST_F(SimAcquisitionTest, OverrunIsReportedOnce) {
  ASSERT_EQ(configure({{0, 1, kBipolar}}, 1'000'000, 0, 100'000).errorCode(), 0u);
  ASSERT_EQ(send(handle_, Command::ADC_ARM).errorCode(), 0u);
  board_->setFault(sim::Ostrane2000Fault::FifoOverrun, true);
  const CommandRecord status = waitInactive();
  EXPECT_EQ(status.errorCode(), 5u);
  EXPECT_EQ(send(handle_, Command::ADC_STATUS).errorCode(), 0u);
}

TEST_F(SimAcquisitionTest, TransferAndArmRefusals) {
  CommandRecord start;
  start[AdcStart::bufferSamples] = 100;
  EXPECT_EQ(send(handle_, Command::ADC_START, start).errorCode(), 134u);
  ASSERT_EQ(configure({{0, 1, kBipolar}}, 10, 1, 0).errorCode(), 0u);
  start[AdcStart::buffer] = 0x4321;  // not a registered buffer
  EXPECT_EQ(send(handle_, Command::ADC_START, start).errorCode(), 48u);
  ASSERT_EQ(send(handle_, Command::ADC_ARM).errorCode(), 0u);
  EXPECT_EQ(send(handle_, Command::ADC_ARM).errorCode(), 99u);
  EXPECT_EQ(configure({{0, 1, kBipolar}}, 10, 1, 0).errorCode(), 99u);
  send(handle_, Command::ADC_DISARM);
}

}  // namespace
}  // namespace drivers::pci::testing

namespace drivers::pci::testing {
namespace {

class SimDigitalTest : public SimBoardTest {
 protected:
  void SetUp() override {
    SimBoardTest::SetUp();
    board_ = &plug(0, 5);
    ASSERT_EQ(startDriver(), STATUS_SUCCESS);
    handle_ = open(0);
    ASSERT_NE(handle_, kernel::INVALID_HANDLE_VALUE);
  }
  sim::Ostrane2000Board* board_ = nullptr;
  HANDLE handle_ = nullptr;
};

TEST_F(SimDigitalTest, MaskedPortWriteKeepsTheHighByte) {
  using driver_contract::Command;
  send(handle_, Command::DIO_WRITE,
       CommandRecord::with({{DigitalIo::value, 0xAB00},
                            {DigitalIo::group, 1},
                            {DigitalIo::port, 2},
                            {DigitalIo::subKind, 1},
                            {DigitalIo::mask, 0xFFFF}}));
  send(handle_, Command::DIO_WRITE,
       CommandRecord::with({{DigitalIo::value, 0x1234},
                            {DigitalIo::group, 1},
                            {DigitalIo::port, 2},
                            {DigitalIo::subKind, 1},
                            {DigitalIo::mask, 0x00FF}}));
  EXPECT_EQ(board_->portOutput(false, 2), 0xAB34);
}

TEST_F(SimDigitalTest, DigitalAndCounterErrorsAsATable) {
  using driver_contract::Command;
  struct Case {
    const char* what;
    Command command;
    driver_contract::CommandRecord record;
    std::uint32_t error;
  };
  const Case cases[] = {
      {"bad group", Command::DIO_WRITE,
       CommandRecord::with({{DigitalIo::group, 3}, {DigitalIo::port, 0}, {DigitalIo::subKind, 1}}), 111},
      {"bad port", Command::DIO_WRITE,
       CommandRecord::with({{DigitalIo::group, 1}, {DigitalIo::port, 4}, {DigitalIo::subKind, 1}}), 23},
      {"expansion port 32", Command::DIO_READ, CommandRecord::with({{DigitalIo::group, 2}, {DigitalIo::port, 32}}), 23},
      {"counter group 1", Command::CTR_READ, CommandRecord::with({{CounterRead::group, 1}}), 111},
      {"counter 4", Command::CTR_READ, CommandRecord::with({{CounterRead::counter, 4}}), 29},
      {"enable on timers 1-2", Command::ADC_CHAN_OPT,
       CommandRecord::with({{ChannelOption::set, 1},
                            {ChannelOption::first, 1},
                            {ChannelOption::last, 2},
                            {ChannelOption::option, 0x4002},
                            {ChannelOption::value, 1}}),
       29},
      // The option command serves the counters and timers; the library sends
      // a card channel's options over the expansion ports instead.
      {"option on card channel 16", Command::ADC_CHAN_OPT,
       CommandRecord::with({{ChannelOption::set, 1},
                            {ChannelOption::first, 16},
                            {ChannelOption::last, 16},
                            {ChannelOption::option, 0},
                            {ChannelOption::value, 5}}),
       29},
      {"0x2005 get", Command::ADC_CHAN_OPT,
       CommandRecord::with({{ChannelOption::set, 0}, {ChannelOption::option, 0x2005}, {ChannelOption::value, 0}}), 67},
      {"divisor too large", Command::ADC_CHAN_OPT,
       CommandRecord::with({{ChannelOption::set, 1}, {ChannelOption::option, 0x4001}, {ChannelOption::value, 0x10000}}),
       37},
      {"bad selector", Command::ADC_CHAN_OPT,
       CommandRecord::with({{ChannelOption::set, 2}, {ChannelOption::option, 0x2001}}), 31},
      {"unknown option", Command::ADC_CHAN_OPT,
       CommandRecord::with({{ChannelOption::set, 1}, {ChannelOption::option, 0x3000}}), 67},
  };
  for (const Case& c : cases) EXPECT_EQ(send(handle_, c.command, c.record).errorCode(), c.error) << c.what;
}

TEST_F(SimDigitalTest, CascadeOnIndex2SetsCounter0AndReprogramsBoth) {
  using driver_contract::Command;
  send(handle_, Command::ADC_CHAN_OPT,
       CommandRecord::with({{ChannelOption::set, 1},
                            {ChannelOption::first, 2},
                            {ChannelOption::last, 2},
                            {ChannelOption::option, 0x2001},
                            {ChannelOption::value, 1}}));
  EXPECT_EQ(send(handle_, Command::ADC_CHAN_OPT,
                 CommandRecord::with({{ChannelOption::set, 0},
                                      {ChannelOption::first, 0},
                                      {ChannelOption::last, 0},
                                      {ChannelOption::option, 0x2001}}))[ChannelOption::value],
            1u);
  const std::vector<std::uint16_t> history = board_->counterTimerControlHistory();
  // Counter 0 (cascade word, control) then counter 2 (cascade word, control).
  const std::vector<std::uint16_t> expected = {0x51, 0x70 | 4 | 8, 0x51, 0x90 | 4 | 8};
  ASSERT_GE(history.size(), expected.size());
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), history.end() - expected.size()));
}

}  // namespace
}  // namespace drivers::pci::testing

namespace drivers::pci::testing {
namespace {

using driver_contract::Command;
using driver_contract::CommandRecord;

class SimOutputTest : public SimBoardTest {
 protected:
  void SetUp() override {
    SimBoardTest::SetUp();
    board_ = &plug(0, 5);  // Ostrane/2000: two DACs
    ASSERT_EQ(startDriver(), STATUS_SUCCESS);
    handle_ = open(0);
    ASSERT_NE(handle_, kernel::INVALID_HANDLE_VALUE);
  }
  sim::Ostrane2000Board* board_ = nullptr;
  HANDLE handle_ = nullptr;
};

TEST_F(SimOutputTest, UpdatePeriodDivisorAsATable) {
  struct Case {
    std::uint32_t ms, ns, error;
  };
  for (const Case c : {Case{1, 4999, 0}, Case{1, 5000, 0}, Case{655, 360'000, 0}, Case{655, 365'000, 65}}) {
    EXPECT_EQ(send(handle_, Command::DAC_CONFIG,
                   CommandRecord::with({{DacConfig::mode, 0},
                                        {DacConfig::updateCount, 10},
                                        {DacConfig::periodMs, c.ms},
                                        {DacConfig::periodNs, c.ns}}))
                  .errorCode(),
              c.error)
        << c.ms << " ms " << c.ns << " ns";
  }
  EXPECT_EQ(send(handle_, Command::DAC_CONFIG,
                 CommandRecord::with({{DacConfig::mode, 3}, {DacConfig::updateCount, 10}, {DacConfig::periodMs, 1}}))
                .errorCode(),
            33u);
  EXPECT_EQ(send(handle_, Command::DAC_CONFIG,
                 CommandRecord::with({{DacConfig::mode, 0}, {DacConfig::updateCount, 0}, {DacConfig::periodMs, 1}}))
                .errorCode(),
            17u);
  EXPECT_EQ(send(handle_, Command::DAC_CONFIG,
                 CommandRecord::with({{DacConfig::mode, 0},
                                      {DacConfig::updateCount, 10},
                                      {DacConfig::periodMs, 1},
                                      {DacConfig::clockSource, 1}}))
                .errorCode(),
            27u);
}

TEST_F(SimOutputTest, DividersReachTheBoardAsComputed) {
  struct Case {
    std::uint32_t ms, ns, divisor;
  };
  std::vector<std::uint16_t> pattern(100, 7);
  kernel::ScopedCallerBuffer buffer(pattern.data(), pattern.size() * 2);
  for (const Case c : {Case{1, 4999, 99}, Case{1, 5000, 100}, Case{655, 360'000, 65535}}) {
    board_->setTracing(true);
    board_->clearTrace();
    send(handle_, Command::DAC_MODE,
         CommandRecord::with({{DacMode::group, 0}, {DacMode::channel, 0}, {DacMode::mode, 1}}));
    send(handle_, Command::DAC_START,
         CommandRecord::with({{DacStart::group, 0},
                              {DacStart::channel, 0},
                              {DacStart::samples, 100},
                              {DacStart::buffer, buffer.address()}}));
    send(handle_, Command::DAC_CONFIG,
         CommandRecord::with({{DacConfig::mode, 0},
                              {DacConfig::updateCount, 100},
                              {DacConfig::periodMs, c.ms},
                              {DacConfig::periodNs, c.ns},
                              {DacConfig::triggerSource, 1}}));
    ASSERT_EQ(send(handle_, Command::DAC_ARM, CommandRecord::with({})).errorCode(), 0u);
    const auto trace = board_->trace();
    const sim::BoardAccess expected{sim::BoardAccess::Window::Fpga, true, fpga::kDacPacer, 2, c.divisor};
    EXPECT_NE(std::find(trace.begin(), trace.end(), expected), trace.end()) << c.divisor;
    send(handle_, Command::DAC_DISARM);
  }
}

TEST_F(SimOutputTest, FiniteStaticOutputEndsHoldingEachPatternsLastValue) {
  std::vector<std::uint16_t> first(100);
  std::vector<std::uint16_t> second(100);
  for (std::uint16_t i = 0; i < 100; ++i) {
    first[i] = static_cast<std::uint16_t>(1000 + i);
    second[i] = static_cast<std::uint16_t>(5000 - i);
  }
  kernel::ScopedCallerBuffer a(first.data(), first.size() * 2);
  kernel::ScopedCallerBuffer b(second.data(), second.size() * 2);
  for (std::uint32_t dac : {0u, 1u}) {
    ASSERT_EQ(send(handle_, Command::DAC_MODE,
                   CommandRecord::with({{DacMode::group, 0}, {DacMode::channel, dac}, {DacMode::mode, 1}}))
                  .errorCode(),
              0u);
    ASSERT_EQ(send(handle_, Command::DAC_START,
                   CommandRecord::with({{DacStart::group, 0},
                                        {DacStart::channel, dac},
                                        {DacStart::samples, 100},
                                        {DacStart::buffer, dac == 0 ? a.address() : b.address()}}))
                  .errorCode(),
              0u);
  }
  ASSERT_EQ(send(handle_, Command::DAC_CONFIG,
                 CommandRecord::with({{DacConfig::mode, 0},
                                      {DacConfig::updateCount, 300},
                                      {DacConfig::periodMs, 0},
                                      {DacConfig::periodNs, 50'000}}))
                .errorCode(),
            0u);
  ASSERT_EQ(send(handle_, Command::DAC_ARM, CommandRecord::with({})).errorCode(), 0u);
  CommandRecord status;
  test_support::WaitUntil([&] {
    status = send(handle_, Command::DAC_STATUS);
    return (status[DacStatus::status] & 1) == 0;
  });
  EXPECT_EQ(status.errorCode(), 0u);
  EXPECT_EQ(status[DacStatus::status] & 1, 0u);
  EXPECT_EQ(status[DacStatus::samplesOutput], 600u);
  EXPECT_EQ(board_->dac(0), 1099);
  EXPECT_EQ(board_->dac(1), 4901);
}

TEST_F(SimOutputTest, WriteManyChecksCountsGroupsAndChannels) {
  std::uint32_t groups[2] = {0, 0};
  std::uint32_t channels[2] = {1, 0};
  std::uint16_t values[2] = {0x1111, 0x2222};
  kernel::ScopedCallerBuffer g(groups, sizeof groups);
  kernel::ScopedCallerBuffer c(channels, sizeof channels);
  kernel::ScopedCallerBuffer v(values, sizeof values);
  const auto writeMany = [&](std::uint32_t count) {
    return send(handle_, Command::DAC_WRITE_MANY,
                CommandRecord::with({{DacWriteMany::groups, g.address()},
                                     {DacWriteMany::channels, c.address()},
                                     {DacWriteMany::values, v.address()},
                                     {DacWriteMany::count, count}}))
        .errorCode();
  };
  EXPECT_EQ(writeMany(2), 0u);
  EXPECT_EQ(board_->dac(1), 0x1111);
  EXPECT_EQ(board_->dac(0), 0x2222);
  EXPECT_EQ(writeMany(3), 16u);  // more values than DACs
  channels[0] = 2;               // past the board's two DACs
  EXPECT_EQ(writeMany(2), 16u);
  channels[0] = 1;
  groups[1] = 1;
  EXPECT_EQ(writeMany(2), 111u);
  groups[1] = 0;
  send(handle_, Command::DAC_MODE,
       CommandRecord::with({{DacMode::group, 0}, {DacMode::channel, 0}, {DacMode::mode, 1}}));
  EXPECT_EQ(writeMany(2), 101u);
}

}  // namespace
}  // namespace drivers::pci::testing

namespace drivers::pci::testing {
namespace {

TEST_F(SimOutputTest, SelfTestsRunOnTheBoardsOwnPaths) {
  using driver_contract::Command;
  const CommandRecord input = send(handle_, Command::VYX_TEST, CommandRecord::with({{VyxTest::test, 3}}));
  EXPECT_EQ(input[VyxTest::ran], 1u);
  EXPECT_EQ(input[VyxTest::result], 200000u);
  const CommandRecord output = send(handle_, Command::VYX_TEST, CommandRecord::with({{VyxTest::test, 6}}));
  EXPECT_EQ(output[VyxTest::ran], 1u);
  EXPECT_EQ(output[VyxTest::result], 100000u);
  EXPECT_EQ(send(handle_, Command::VYX_TEST, CommandRecord::with({{VyxTest::test, 7}}))[VyxTest::ran], 0u);
}

TEST_F(SimOutputTest, StatusChangeWaitTimesOut) {
  using driver_contract::Command;
  EXPECT_EQ(send(handle_, Command::ADC_STATUS_CHG,
                 CommandRecord::with(
                     {{AdcStatusChange::timeoutMs, 5}, {AdcStatusChange::timedOut, 7}}))[AdcStatusChange::timedOut],
            1u);
}

TEST_F(SimBoardTest, BoardWithoutAnalogOutputsSkipsTheOutputTest) {
  sim::Ostrane2000Config config;
  config.address = {0, 5, 0};
  config.model = 2;  // Ostrane/2002: digital and counters only
  simBoards_.push_back(std::make_unique<sim::Ostrane2000Board>(bus(), config));
  ASSERT_EQ(startDriver(), STATUS_SUCCESS);
  const HANDLE handle = open(0);
  CommandRecord record;
  record[VyxTest::test] = 4;
  EXPECT_EQ(send(handle, driver_contract::Command::VYX_TEST, record)[VyxTest::ran], 0u);
  record[HardwareInfo::position] = 0;
  record[HardwareInfo::selector] = 3;
  EXPECT_EQ(send(handle, driver_contract::Command::ADC_HWINFO, record)[HardwareInfo::value], 19u);
}

}  // namespace
}  // namespace drivers::pci::testing

namespace drivers::pci::testing {
namespace {

TEST_F(SimAcquisitionTest, RisingLevelStartFiresOnTheFirstSampleAboveTheLevel) {
  sim::InputSignal ramp;
  ramp.kind = sim::InputSignal::Kind::Ramp;
  ramp.level = 0x1000;
  ramp.step = 1;
  board_->setInputSignal(0, ramp);
  driver_contract::EventRecord trigger;
  trigger.type = 6;        // level on a scanned channel
  trigger.condition = 0;   // rising
  trigger.level = 0x1100;  // equal does not fire
  trigger.hysteresis = 0x1080;
  kernel::ScopedCallerBuffer triggerBlock(&trigger, sizeof trigger);
  driver_contract::ScanEntry entry{0, 1, kBipolar};
  kernel::ScopedCallerBuffer list(&entry, sizeof entry);
  CommandRecord config;
  config[AdcConfig::postCount] = 50;
  config[AdcConfig::periodNs] = 100'000;
  config[AdcConfig::scanSequence] = list.address();
  config[AdcConfig::chanCount] = 1;
  config[AdcConfig::triggerBlock] = triggerBlock.address();
  ASSERT_EQ(send(handle_, Command::ADC_CONFIG, config).errorCode(), 0u);
  std::vector<std::uint16_t> samples(50);
  kernel::ScopedCallerBuffer buffer(samples.data(), samples.size() * 2);
  ASSERT_EQ(send(handle_, Command::ADC_ARM).errorCode(), 0u);
  CommandRecord start;
  start[AdcStart::bufferSamples] = 50;
  start[AdcStart::buffer] = buffer.address();
  ASSERT_EQ(send(handle_, Command::ADC_START, start).errorCode(), 0u);
  const CommandRecord status = waitInactive();
  EXPECT_EQ(status[AdcStatus::transferred], 50u);
  EXPECT_EQ(samples.front(), 0x1101);
  EXPECT_EQ(samples.back(), 0x1101 + 49);
}

TEST_F(SimAcquisitionTest, StartTriggerPositionPastTheScanIs137) {
  driver_contract::EventRecord trigger;
  trigger.type = 6;
  trigger.level = 10;
  trigger.position = 1;  // == ChanCount
  kernel::ScopedCallerBuffer triggerBlock(&trigger, sizeof trigger);
  driver_contract::ScanEntry entry{0, 1, kBipolar};
  kernel::ScopedCallerBuffer list(&entry, sizeof entry);
  CommandRecord config;
  config[AdcConfig::postCount] = 50;
  config[AdcConfig::periodMs] = 1;
  config[AdcConfig::scanSequence] = list.address();
  config[AdcConfig::chanCount] = 1;
  config[AdcConfig::triggerBlock] = triggerBlock.address();
  EXPECT_EQ(send(handle_, Command::ADC_CONFIG, config).errorCode(), 137u);
}

// The words A, B, C, D each entry puts into the board's scan list. The
// calibration constants are set so that every field of the words shows.
TEST_F(SimAcquisitionTest, ScanListWordsAsATable) {
  struct Constants {
    std::uint32_t selection, channel, gainCode, offset, gain;
  };
  // Single-ended bipolar channel 3 at gain code 1; single-ended unipolar
  // main channel 1 at gain code 2.
  for (const Constants& c : {Constants{3, 3, 1, 0x5A3, 0x7C9E}, Constants{2, 1, 2, 0x123, 0x4567}}) {
    CommandRecord set;
    set[CalConfig::operation] = 1;  // CoSetConstants
    set[CalConfig::tableSelection] = c.selection;
    set[CalConfig::channel] = c.channel;
    set[CalConfig::gainCode] = c.gainCode;
    set[CalConfig::offsetConstant] = c.offset;
    set[CalConfig::gainConstant] = c.gain;
    ASSERT_EQ(send(handle_, Command::CAL_CONFIG, set).errorCode(), 0u);
  }
  namespace kind = driver_contract::scan_kind;
  constexpr std::uint32_t kEveryModifier = 1u << 2 | 1u << 4 | 1u << 23 | 1u << 24;
  struct Case {
    const char* what;
    std::vector<driver_contract::ScanEntry> entries;
    std::vector<std::uint16_t> words;  // A, B, C, D of each entry
  };
  const Case cases[] = {
      // Mux row of channel 3 (C 0xC0, D 5), gain word 0x10, then the
      // constants: B 0xA3 << 8, C 0x500 | 0xE << 12, D 0x7C90 << 4. The port
      // repeats them, adds B bit 0, the last-entry bit 4, and its register
      // 0x44 in C's low byte.
      {"analog channel, then a board port",
       {{3, 1, kBipolar}, {2, 0, kind::kBoardPort}},
       {0, 0xA300, 0xE5C0, 0xC915, 0, 0xA305, 0xE544, 0xC915}},
      {"high-speed port with no analog entry before it", {{0, 0, kind::kHighSpeedPort}}, {0, 0x0005, 0x0832, 0xC001}},
      // Channel 37: main channel 1, local 5, expansion gain 3, gain code 2;
      // unipolar D bit 7; B gains 8, 4, 0x10 and 2, D 0x44 from the flags.
      {"unipolar expansion channel with every modifying flag",
       {{37, 2 << 2 | 3, kEveryModifier}},
       {0, 0x231E, 0x7175, 0x56DD}},
  };
  for (const Case& c : cases) {
    board_->setTracing(true);
    board_->clearTrace();
    ASSERT_EQ(configure(c.entries, 10, 1, 0).errorCode(), 0u) << c.what;
    // Each word goes to the register as its low byte, then its high byte.
    std::vector<std::uint16_t> bytes;
    for (const sim::BoardAccess& access : board_->trace()) {
      if (access.window == sim::BoardAccess::Window::Fpga && access.write && access.offset == fpga::kAcqScanList) {
        bytes.push_back(static_cast<std::uint16_t>(access.value));
      }
    }
    std::vector<std::uint16_t> words;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
      words.push_back(static_cast<std::uint16_t>(bytes[i] | bytes[i + 1] << 8));
    }
    EXPECT_EQ(bytes.size(), 2 * words.size()) << c.what;
    EXPECT_EQ(words, c.words) << c.what;
  }
}

}  // namespace
}  // namespace drivers::pci::testing

namespace drivers::pci::testing {
namespace {

TEST_F(SimOutputTest, DynamicOutputStreamsTheCallersBufferAndHoldsItsLastValue) {
  using driver_contract::Command;
  // Half the buffer is primed: it must outrun the board's output FIFO.
  std::vector<std::uint16_t> wave(20000);
  for (std::uint16_t i = 0; i < wave.size(); ++i) wave[i] = static_cast<std::uint16_t>(0x2000 + i);
  kernel::ScopedCallerBuffer buffer(wave.data(), wave.size() * 2);
  ASSERT_EQ(send(handle_, Command::DAC_MODE,
                 CommandRecord::with({{DacMode::group, 0}, {DacMode::channel, 0}, {DacMode::mode, 2}}))
                .errorCode(),
            0u);
  ASSERT_EQ(send(handle_, Command::DAC_START,
                 CommandRecord::with({{DacStart::group, 0},
                                      {DacStart::channel, 0},
                                      {DacStart::samples, 20000},
                                      {DacStart::buffer, buffer.address()}}))
                .errorCode(),
            0u);
  ASSERT_EQ(send(handle_, Command::DAC_CONFIG,
                 CommandRecord::with({{DacConfig::mode, 0},
                                      {DacConfig::updateCount, 25000},
                                      {DacConfig::periodMs, 0},
                                      {DacConfig::periodNs, 20'000}}))
                .errorCode(),
            0u);
  ASSERT_EQ(send(handle_, Command::DAC_ARM, CommandRecord::with({})).errorCode(), 0u);
  CommandRecord status;
  test_support::WaitUntil([&] {
    status = send(handle_, Command::DAC_STATUS);
    return (status[DacStatus::status] & 1) == 0 || status.errorCode() != 0;
  });
  EXPECT_EQ(status.errorCode(), 0u);
  EXPECT_EQ(status[DacStatus::samplesOutput], 25000u);
  EXPECT_EQ(board_->dac(0), wave[4999]);
  const std::vector<std::uint16_t> history = board_->dacHistory(0);
  ASSERT_GE(history.size(), 25000u);
  EXPECT_TRUE(std::equal(history.begin(), history.begin() + 20000, wave.begin()));
  EXPECT_TRUE(std::equal(history.begin() + 20000, history.begin() + 25000, wave.begin()));
}

TEST_F(SimOutputTest, SmallDynamicBufferAndMixedModesAreRefused) {
  using driver_contract::Command;
  std::vector<std::uint16_t> wave(255);
  kernel::ScopedCallerBuffer buffer(wave.data(), wave.size() * 2);
  send(handle_, Command::DAC_MODE,
       CommandRecord::with({{DacMode::group, 0}, {DacMode::channel, 0}, {DacMode::mode, 2}}));
  send(handle_, Command::DAC_START,
       CommandRecord::with({{DacStart::group, 0},
                            {DacStart::channel, 0},
                            {DacStart::samples, 255},
                            {DacStart::buffer, buffer.address()}}));
  send(handle_, Command::DAC_CONFIG,
       CommandRecord::with({{DacConfig::mode, 0}, {DacConfig::updateCount, 100}, {DacConfig::periodMs, 1}}));
  EXPECT_EQ(send(handle_, Command::DAC_ARM, CommandRecord::with({})).errorCode(), 142u);
  send(handle_, Command::DAC_MODE,
       CommandRecord::with({{DacMode::group, 0}, {DacMode::channel, 1}, {DacMode::mode, 1}}));
  send(handle_, Command::DAC_START,
       CommandRecord::with({{DacStart::group, 0},
                            {DacStart::channel, 1},
                            {DacStart::samples, 255},
                            {DacStart::buffer, buffer.address()}}));
  EXPECT_EQ(send(handle_, Command::DAC_ARM, CommandRecord::with({})).errorCode(), 101u);
  EXPECT_EQ(send(handle_, Command::DAC_SOFTTRIG).errorCode(), 138u);
  EXPECT_EQ(send(handle_, Command::DAC_START,
                 CommandRecord::with({{DacStart::group, 0}, {DacStart::channel, 2}, {DacStart::samples, 10}}))
                .errorCode(),
            43u);
  EXPECT_EQ(send(handle_, Command::DAC_START,
                 CommandRecord::with({{DacStart::group, 0}, {DacStart::channel, 0}, {DacStart::samples, 0}}))
                .errorCode(),
            53u);
}

}  // namespace
}  // namespace drivers::pci::testing
