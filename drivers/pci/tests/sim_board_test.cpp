// The driver against the simulated Ostrane/2000 board: discovery, FPGA
// loading, the acquisition configuration and a run through the DMA ring.
#include <algorithm>
#include <thread>

#include "board_fixture.h"
#include "drivers/pci/registers.h"
#include "kernel/caller_buffers.h"
#include "sim/ostrane2000.h"
#include "testing/wait_until.h"

namespace drivers::pci::testing {
namespace {

using common::Command;
using common::CommandRecord;

class SimBoardTest : public BoardDriverTest {
 protected:
  sim::Ostrane2000Board& plug(std::uint8_t bus, std::uint8_t device, std::uint32_t serial = 20001) {
    sim::Ostrane2000Config config;
    config.address = {bus, device, 0};
    config.serialNumber = serial;
    simBoards_.push_back(std::make_unique<sim::Ostrane2000Board>(bus_, config));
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
  record.word[1] = 3;
  record.word[4] = 0x90;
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
  struct Entry {
    std::uint32_t channel, gain, flags;
  };
  // ADC_CONFIG of the entries, immediate start, stop after postScans.
  CommandRecord configure(const std::vector<Entry>& entries, std::uint32_t postScans, std::uint32_t ms,
                          std::uint32_t ns, std::uint32_t chanCount = 0) {
    entryWords_.assign(entries.size() * 4 + 4, 0);
    for (std::size_t i = 0; i < entries.size(); ++i) {
      entryWords_[4 * i] = entries[i].channel;
      entryWords_[4 * i + 1] = entries[i].gain;
      entryWords_[4 * i + 2] = entries[i].flags;
    }
    kernel::ScopedCallerBuffer list(entryWords_.data(), entryWords_.size() * 4);
    CommandRecord record;
    record.word[3] = postScans * static_cast<std::uint32_t>(entries.size());
    record.word[4] = ms;
    record.word[5] = ns;
    record.word[10] = list.address();
    record.word[11] = chanCount != 0 ? chanCount : static_cast<std::uint32_t>(entries.size());
    return send(handle_, Command::ADC_CONFIG, record);
  }
  // ADC_STATUS until the acquisition is no longer active (bounded).
  CommandRecord waitInactive() {
    CommandRecord status;
    const bool ended = test_support::WaitUntil([&] {
      CommandRecord wait;
      wait.word[1] = 20;  // the driver's status-change event ends each look early
      send(handle_, Command::ADC_STATUS_CHG, wait);
      status = send(handle_, Command::ADC_STATUS);
      return (status.word[2] & 1) == 0 || status.errorCode() != 0;
    });
    if (!ended) ADD_FAILURE() << "acquisition still active";
    return status;
  }
  sim::Ostrane2000Board* board_ = nullptr;
  HANDLE handle_ = nullptr;
  std::vector<std::uint32_t> entryWords_;
};

constexpr std::uint32_t kBipolar = 2;
constexpr std::uint32_t kDifferential = 8;

TEST_F(SimAcquisitionTest, ConfigurationErrorsAsATable) {
  struct Case {
    const char* what;
    std::vector<Entry> entries;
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
  EXPECT_EQ(cut.word[4], 1u);
  EXPECT_EQ(cut.word[5], 1000u);
  const CommandRecord raised = configure({{0, 1, kBipolar}, {1, 1, kBipolar}, {2, 1, kBipolar}}, 10, 0, 5000);
  EXPECT_EQ(raised.word[4], 0u);
  EXPECT_EQ(raised.word[5], 15000u);
}

TEST_F(SimAcquisitionTest, StopAfter100ScansDeliversTheChannelsLevelsInScanOrder) {
  ASSERT_EQ(configure({{3, 1, kBipolar}, {1, 1, kBipolar}}, 100, 0, 100'000).errorCode(), 0u);
  std::vector<std::uint16_t> samples(1000, 0xDEAD);
  kernel::ScopedCallerBuffer buffer(samples.data(), samples.size() * 2);
  ASSERT_EQ(send(handle_, Command::ADC_ARM).errorCode(), 0u);
  CommandRecord start;
  start.word[1] = 1000;
  start.word[3] = buffer.address();
  ASSERT_EQ(send(handle_, Command::ADC_START, start).errorCode(), 0u);
  const CommandRecord status = waitInactive();
  EXPECT_EQ(status.errorCode(), 0u);
  EXPECT_EQ(status.word[1], 200u);
  EXPECT_EQ(status.word[2] & 1, 0u);
  for (std::size_t i = 0; i < 200; ++i) {
    ASSERT_EQ(samples[i], sim::defaultInputLevel(i % 2 == 0 ? 3 : 1)) << i;
  }
  EXPECT_EQ(samples[200], 0xDEAD);
}

TEST_F(SimAcquisitionTest, AFullBufferLeavesTheRestPending) {
  ASSERT_EQ(configure({{0, 1, kBipolar}, {1, 1, kBipolar}}, 25, 0, 100'000).errorCode(), 0u);
  std::vector<std::uint16_t> small(20);
  kernel::ScopedCallerBuffer smallBuffer(small.data(), small.size() * 2);
  ASSERT_EQ(send(handle_, Command::ADC_ARM).errorCode(), 0u);
  CommandRecord start;
  start.word[1] = 20;
  start.word[3] = smallBuffer.address();
  ASSERT_EQ(send(handle_, Command::ADC_START, start).errorCode(), 0u);
  EXPECT_EQ(waitInactive().word[1], 20u);
  // The next transfer gets the 15 pending scans at once.
  std::vector<std::uint16_t> large(100);
  kernel::ScopedCallerBuffer largeBuffer(large.data(), large.size() * 2);
  start.word[1] = 100;
  start.word[3] = largeBuffer.address();
  ASSERT_EQ(send(handle_, Command::ADC_START, start).errorCode(), 0u);
  EXPECT_EQ(send(handle_, Command::ADC_STATUS).word[1], 30u);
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
  start.word[1] = 100;
  EXPECT_EQ(send(handle_, Command::ADC_START, start).errorCode(), 134u);
  ASSERT_EQ(configure({{0, 1, kBipolar}}, 10, 1, 0).errorCode(), 0u);
  start.word[3] = 0x4321;  // not a registered buffer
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
  common::CommandRecord record(std::initializer_list<std::pair<int, std::uint32_t>> words) {
    common::CommandRecord r;
    for (auto [index, value] : words) r.word[index] = value;
    return r;
  }
  sim::Ostrane2000Board* board_ = nullptr;
  HANDLE handle_ = nullptr;
};

TEST_F(SimDigitalTest, MaskedPortWriteKeepsTheHighByte) {
  using common::Command;
  send(handle_, Command::DIO_WRITE, record({{1, 0xAB00}, {2, 1}, {3, 2}, {4, 1}, {5, 0xFFFF}}));
  send(handle_, Command::DIO_WRITE, record({{1, 0x1234}, {2, 1}, {3, 2}, {4, 1}, {5, 0x00FF}}));
  EXPECT_EQ(board_->portOutput(false, 2), 0xAB34);
}

TEST_F(SimDigitalTest, DigitalAndCounterErrorsAsATable) {
  using common::Command;
  struct Case {
    const char* what;
    Command command;
    common::CommandRecord record;
    std::uint32_t error;
  };
  const Case cases[] = {
      {"bad group", Command::DIO_WRITE, record({{2, 3}, {3, 0}, {4, 1}}), 111},
      {"bad port", Command::DIO_WRITE, record({{2, 1}, {3, 4}, {4, 1}}), 23},
      {"expansion port 32", Command::DIO_READ, record({{2, 2}, {3, 32}}), 23},
      {"counter group 1", Command::CTR_READ, record({{1, 1}}), 111},
      {"counter 4", Command::CTR_READ, record({{6, 4}}), 29},
      {"enable on timers 1-2", Command::ADC_CHAN_OPT, record({{1, 1}, {2, 1}, {3, 2}, {5, 0x4002}, {6, 1}}), 29},
      {"0x2005 get", Command::ADC_CHAN_OPT, record({{1, 0}, {5, 0x2005}, {6, 0}}), 67},
      {"divisor too large", Command::ADC_CHAN_OPT, record({{1, 1}, {5, 0x4001}, {6, 0x10000}}), 37},
      {"bad selector", Command::ADC_CHAN_OPT, record({{1, 2}, {5, 0x2001}}), 31},
      {"unknown option", Command::ADC_CHAN_OPT, record({{1, 1}, {5, 0x3000}}), 67},
  };
  for (const Case& c : cases) EXPECT_EQ(send(handle_, c.command, c.record).errorCode(), c.error) << c.what;
}

TEST_F(SimDigitalTest, CascadeOnIndex2SetsCounter0AndReprogramsBoth) {
  using common::Command;
  send(handle_, Command::ADC_CHAN_OPT, record({{1, 1}, {2, 2}, {3, 2}, {5, 0x2001}, {6, 1}}));
  EXPECT_EQ(send(handle_, Command::ADC_CHAN_OPT, record({{1, 0}, {2, 0}, {3, 0}, {5, 0x2001}})).word[6], 1u);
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

using common::Command;
using common::CommandRecord;

class SimOutputTest : public SimBoardTest {
 protected:
  void SetUp() override {
    SimBoardTest::SetUp();
    board_ = &plug(0, 5);  // Ostrane/2000: two DACs
    ASSERT_EQ(startDriver(), STATUS_SUCCESS);
    handle_ = open(0);
    ASSERT_NE(handle_, kernel::INVALID_HANDLE_VALUE);
  }
  CommandRecord record(std::initializer_list<std::pair<int, std::uint32_t>> words) {
    CommandRecord r;
    for (auto [index, value] : words) r.word[index] = value;
    return r;
  }
  sim::Ostrane2000Board* board_ = nullptr;
  HANDLE handle_ = nullptr;
};

TEST_F(SimOutputTest, UpdatePeriodDivisorAsATable) {
  struct Case {
    std::uint32_t ms, ns, error;
  };
  for (const Case c : {Case{1, 4999, 0}, Case{1, 5000, 0}, Case{655, 360'000, 0}, Case{655, 365'000, 65}}) {
    EXPECT_EQ(send(handle_, Command::DAC_CONFIG, record({{3, 0}, {4, 10}, {5, c.ms}, {6, c.ns}})).errorCode(), c.error)
        << c.ms << " ms " << c.ns << " ns";
  }
  EXPECT_EQ(send(handle_, Command::DAC_CONFIG, record({{3, 3}, {4, 10}, {5, 1}})).errorCode(), 33u);
  EXPECT_EQ(send(handle_, Command::DAC_CONFIG, record({{3, 0}, {4, 0}, {5, 1}})).errorCode(), 17u);
  EXPECT_EQ(send(handle_, Command::DAC_CONFIG, record({{3, 0}, {4, 10}, {5, 1}, {8, 1}})).errorCode(), 27u);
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
    send(handle_, Command::DAC_MODE, record({{1, 0}, {2, 0}, {3, 1}}));
    send(handle_, Command::DAC_START, record({{1, 0}, {2, 0}, {3, 100}, {5, buffer.address()}}));
    send(handle_, Command::DAC_CONFIG, record({{3, 0}, {4, 100}, {5, c.ms}, {6, c.ns}, {7, 1}}));
    ASSERT_EQ(send(handle_, Command::DAC_ARM, record({})).errorCode(), 0u);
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
    ASSERT_EQ(send(handle_, Command::DAC_MODE, record({{1, 0}, {2, dac}, {3, 1}})).errorCode(), 0u);
    ASSERT_EQ(send(handle_, Command::DAC_START,
                   record({{1, 0}, {2, dac}, {3, 100}, {5, dac == 0 ? a.address() : b.address()}}))
                  .errorCode(),
              0u);
  }
  ASSERT_EQ(send(handle_, Command::DAC_CONFIG, record({{3, 0}, {4, 300}, {5, 0}, {6, 50'000}})).errorCode(), 0u);
  ASSERT_EQ(send(handle_, Command::DAC_ARM, record({})).errorCode(), 0u);
  CommandRecord status;
  test_support::WaitUntil([&] {
    status = send(handle_, Command::DAC_STATUS);
    return (status.word[4] & 1) == 0;
  });
  EXPECT_EQ(status.errorCode(), 0u);
  EXPECT_EQ(status.word[4] & 1, 0u);
  EXPECT_EQ(status.word[3], 600u);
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
    return send(handle_, Command::DAC_WRITE_MANY, record({{1, g.address()}, {2, c.address()}, {3, v.address()}, {4, count}}))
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
  send(handle_, Command::DAC_MODE, record({{1, 0}, {2, 0}, {3, 1}}));
  EXPECT_EQ(writeMany(2), 101u);
}

}  // namespace
}  // namespace drivers::pci::testing

namespace drivers::pci::testing {
namespace {

TEST_F(SimOutputTest, SelfTestsRunOnTheBoardsOwnPaths) {
  using common::Command;
  const CommandRecord input = send(handle_, Command::VYX_TEST, record({{1, 3}}));
  EXPECT_EQ(input.word[3], 1u);
  EXPECT_EQ(input.word[4], 200000u);
  const CommandRecord output = send(handle_, Command::VYX_TEST, record({{1, 6}}));
  EXPECT_EQ(output.word[3], 1u);
  EXPECT_EQ(output.word[4], 100000u);
  EXPECT_EQ(send(handle_, Command::VYX_TEST, record({{1, 7}})).word[3], 0u);
}

TEST_F(SimOutputTest, StatusChangeWaitTimesOut) {
  using common::Command;
  EXPECT_EQ(send(handle_, Command::ADC_STATUS_CHG, record({{1, 5}, {2, 7}})).word[2], 1u);
}

TEST_F(SimBoardTest, BoardWithoutAnalogOutputsSkipsTheOutputTest) {
  sim::Ostrane2000Config config;
  config.address = {0, 5, 0};
  config.model = 2;  // Ostrane/2002: digital and counters only
  simBoards_.push_back(std::make_unique<sim::Ostrane2000Board>(bus_, config));
  ASSERT_EQ(startDriver(), STATUS_SUCCESS);
  const HANDLE handle = open(0);
  CommandRecord record;
  record.word[1] = 4;
  EXPECT_EQ(send(handle, common::Command::VYX_TEST, record).word[3], 0u);
  record.word[1] = 0;
  record.word[4] = 3;
  EXPECT_EQ(send(handle, common::Command::ADC_HWINFO, record).word[5], 19u);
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
  std::array<std::uint32_t, 12> trigger{};
  trigger[3] = 6;       // level on a scanned channel
  trigger[4] = 0;       // rising
  trigger[5] = 0x1100;  // level: equal does not fire
  trigger[6] = 0x1080;  // hysteresis
  kernel::ScopedCallerBuffer triggerBlock(trigger.data(), sizeof trigger);
  std::array<std::uint32_t, 4> entry = {0, 1, kBipolar, 0};
  kernel::ScopedCallerBuffer list(entry.data(), sizeof entry);
  CommandRecord config;
  config.word[3] = 50;
  config.word[5] = 100'000;
  config.word[10] = list.address();
  config.word[11] = 1;
  config.word[22] = triggerBlock.address();
  ASSERT_EQ(send(handle_, Command::ADC_CONFIG, config).errorCode(), 0u);
  std::vector<std::uint16_t> samples(50);
  kernel::ScopedCallerBuffer buffer(samples.data(), samples.size() * 2);
  ASSERT_EQ(send(handle_, Command::ADC_ARM).errorCode(), 0u);
  CommandRecord start;
  start.word[1] = 50;
  start.word[3] = buffer.address();
  ASSERT_EQ(send(handle_, Command::ADC_START, start).errorCode(), 0u);
  const CommandRecord status = waitInactive();
  EXPECT_EQ(status.word[1], 50u);
  EXPECT_EQ(samples.front(), 0x1101);
  EXPECT_EQ(samples.back(), 0x1101 + 49);
}

TEST_F(SimAcquisitionTest, StartTriggerPositionPastTheScanIs137) {
  std::array<std::uint32_t, 12> trigger{};
  trigger[3] = 6;
  trigger[5] = 10;
  trigger[7] = 1;  // position == ChanCount
  kernel::ScopedCallerBuffer triggerBlock(trigger.data(), sizeof trigger);
  std::array<std::uint32_t, 4> entry = {0, 1, kBipolar, 0};
  kernel::ScopedCallerBuffer list(entry.data(), sizeof entry);
  CommandRecord config;
  config.word[3] = 50;
  config.word[4] = 1;
  config.word[10] = list.address();
  config.word[11] = 1;
  config.word[22] = triggerBlock.address();
  EXPECT_EQ(send(handle_, Command::ADC_CONFIG, config).errorCode(), 137u);
}

}  // namespace
}  // namespace drivers::pci::testing

namespace drivers::pci::testing {
namespace {

TEST_F(SimOutputTest, DynamicOutputStreamsTheCallersBufferAndHoldsItsLastValue) {
  using common::Command;
  // Half the buffer is primed: it must outrun the board's output FIFO.
  std::vector<std::uint16_t> wave(20000);
  for (std::uint16_t i = 0; i < wave.size(); ++i) wave[i] = static_cast<std::uint16_t>(0x2000 + i);
  kernel::ScopedCallerBuffer buffer(wave.data(), wave.size() * 2);
  ASSERT_EQ(send(handle_, Command::DAC_MODE, record({{1, 0}, {2, 0}, {3, 2}})).errorCode(), 0u);
  ASSERT_EQ(send(handle_, Command::DAC_START, record({{1, 0}, {2, 0}, {3, 20000}, {5, buffer.address()}})).errorCode(),
            0u);
  ASSERT_EQ(send(handle_, Command::DAC_CONFIG, record({{3, 0}, {4, 25000}, {5, 0}, {6, 20'000}})).errorCode(), 0u);
  ASSERT_EQ(send(handle_, Command::DAC_ARM, record({})).errorCode(), 0u);
  CommandRecord status;
  test_support::WaitUntil([&] {
    status = send(handle_, Command::DAC_STATUS);
    return (status.word[4] & 1) == 0 || status.errorCode() != 0;
  });
  EXPECT_EQ(status.errorCode(), 0u);
  EXPECT_EQ(status.word[3], 25000u);
  EXPECT_EQ(board_->dac(0), wave[4999]);
  const std::vector<std::uint16_t> history = board_->dacHistory(0);
  ASSERT_GE(history.size(), 25000u);
  EXPECT_TRUE(std::equal(history.begin(), history.begin() + 20000, wave.begin()));
  EXPECT_TRUE(std::equal(history.begin() + 20000, history.begin() + 25000, wave.begin()));
}

TEST_F(SimOutputTest, SmallDynamicBufferAndMixedModesAreRefused) {
  using common::Command;
  std::vector<std::uint16_t> wave(255);
  kernel::ScopedCallerBuffer buffer(wave.data(), wave.size() * 2);
  send(handle_, Command::DAC_MODE, record({{1, 0}, {2, 0}, {3, 2}}));
  send(handle_, Command::DAC_START, record({{1, 0}, {2, 0}, {3, 255}, {5, buffer.address()}}));
  send(handle_, Command::DAC_CONFIG, record({{3, 0}, {4, 100}, {5, 1}}));
  EXPECT_EQ(send(handle_, Command::DAC_ARM, record({})).errorCode(), 142u);
  send(handle_, Command::DAC_MODE, record({{1, 0}, {2, 1}, {3, 1}}));
  send(handle_, Command::DAC_START, record({{1, 0}, {2, 1}, {3, 255}, {5, buffer.address()}}));
  EXPECT_EQ(send(handle_, Command::DAC_ARM, record({})).errorCode(), 101u);
  EXPECT_EQ(send(handle_, Command::DAC_SOFTTRIG).errorCode(), 138u);
  EXPECT_EQ(send(handle_, Command::DAC_START, record({{1, 0}, {2, 2}, {3, 10}})).errorCode(), 43u);
  EXPECT_EQ(send(handle_, Command::DAC_START, record({{1, 0}, {2, 0}, {3, 0}})).errorCode(), 53u);
}

}  // namespace
}  // namespace drivers::pci::testing
