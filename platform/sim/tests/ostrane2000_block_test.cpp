// The board's two ways of making scans, a block at a time from per-channel
// tables and one sample at a time, give the same samples in host memory
// and the same scan count: levels, ramps (also stepping down and across
// the code range's wrap), sines, an expansion module's channels and a scan
// started by the analog trigger part-way into its input signal.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "ostrane2000_fixture.h"

namespace sim::testing {
namespace {

constexpr std::uint64_t kDivisor10us = 9;
constexpr std::int64_t kTicksPerScan = 100;
constexpr PhysicalAddress kTable = BoardFixture::kHost;
constexpr PhysicalAddress kBuffer = BoardFixture::kHost + 0x1000;
constexpr int kBlocks = 12;  // 48 KB of ring: several laps of the FIFO, one of the ring
constexpr std::int64_t kScans = 7000;
constexpr std::uint16_t kAbove = 0x03;

InputSignal ramp(std::uint16_t level, std::int32_t step) {
  return InputSignal{.kind = InputSignal::Kind::Ramp, .level = level, .step = step};
}
InputSignal sine(std::uint16_t level, std::uint16_t amplitude, std::uint32_t period) {
  return InputSignal{.kind = InputSignal::Kind::Sine, .level = level, .amplitude = amplitude, .period = period};
}

// One board with the production way a run picks, loaded and ready.
class BoardRun : public BoardFixture {
 public:
  explicit BoardRun(bool blocks) : BoardFixture(Ostrane2000Config{.blockProduction = blocks}) {}
  void TestBody() override {}

  struct Outcome {
    std::vector<std::uint8_t> ring;
    std::uint16_t scanCounter = 0;
    std::uint16_t status = 0;
  };
  // Sets the board up, runs the clock for `ticks` in steps, and reads the ring.
  Outcome run(const std::function<void(BoardRun&)>& setUp, std::int64_t ticks) {
    EXPECT_TRUE(loadPass(image(200), true));
    setUp(*this);
    // Uneven steps, so that blocks start and end anywhere within a scan.
    for (std::int64_t done = 0, step = 1; done < ticks; done += step, step = step * 3 % 997 + 1) {
      elapse(std::min(step * 37, ticks - done));
      fpga(reg::kAcqScanCounter);
    }
    for (int access = 0; access < 100; ++access) fpga(reg::kAcqScanCounter);  // caught up
    return {std::vector<std::uint8_t>(memory.bytes.begin() + 0x1000, memory.bytes.begin() + 0x1000 + kBlocks * 4096),
            fpga(reg::kAcqScanCounter), fpga(reg::kAcqStatus)};
  }
  std::uint32_t ring() {
    return buildChain(kTable, kBuffer, kBlocks, 4096, reg::kAcqFifo, reg::kLinkLocalToPci, true);
  }
};

struct Case {
  const char* what;
  std::function<void(BoardRun&)> setUp;
};

const Case kCases[] = {
    {"levels of three channels",
     [](BoardRun& b) { b.armAcquisition({2, 9, 5}, kDivisor10us, b.ring()); }},
    {"ramps up, down and across the wrap, beside a level",
     [](BoardRun& b) {
       b.board->setInputSignal(0, ramp(0, 1));
       b.board->setInputSignal(1, ramp(0x0100, -3));
       b.board->setInputSignal(2, ramp(0xFF00, 0x107));
       b.armAcquisition({0, 1, 2, 7}, kDivisor10us, b.ring());
     }},
    {"an odd number of channels: the DMA leaves a sample in the FIFO",
     [](BoardRun& b) {
       b.board->setInputSignal(3, ramp(0x4000, 5));
       b.armAcquisition({3, 4, 6}, kDivisor10us, b.ring());
     }},
    {"sines of a short and a long period",
     [](BoardRun& b) {
       b.board->setInputSignal(0, sine(0x8000, 0x7000, 37));
       b.board->setInputSignal(1, sine(0x8000, 0x1000, 100'000));
       b.armAcquisition({0, 1}, kDivisor10us, b.ring());
     }},
    {"an expansion module's local channels",
     [](BoardRun& b) {
       b.board->setExpansionSignal(16 * 3 + 5, ramp(0x1234, 2));
       b.setFpga(reg::kAcqControl, reg::kAcqClearScanList);
       b.loadSingleEnded(2, false, 5);
       b.loadSingleEnded(2, false, 6);
       b.loadSingleEnded(3, true, 5);
       b.armLoaded(kDivisor10us, b.ring());
     }},
    {"started by the analog trigger part-way into a ramp",
     [](BoardRun& b) {
       b.board->setInputSignal(1, ramp(0x1000, 0x10));
       b.setFpga(reg::kTrigDac, 0);
       ASSERT_TRUE(b.settle());
       b.setFpga(reg::kTrigDac, 0x8000 | 0x110);
       ASSERT_TRUE(b.settle());
       b.armAcquisition({1, 4}, kDivisor10us, b.ring(), false);
       b.setFpga(reg::kAcqControl, reg::kAcqSelectGroup);
       b.setFpga(reg::kTrigControl, kAbove);
     }},
};

TEST(BlockProductionTest, BlocksGiveTheSamplesSampleBySampleProductionGives) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    BoardRun bySample(false);
    BoardRun byBlock(true);
    const BoardRun::Outcome expected = bySample.run(c.setUp, kScans * kTicksPerScan);
    const BoardRun::Outcome actual = byBlock.run(c.setUp, kScans * kTicksPerScan);
    EXPECT_GT(expected.scanCounter, 1000) << "the run made scans";
    EXPECT_EQ(actual.scanCounter, expected.scanCounter);
    EXPECT_EQ(actual.status, expected.status);
    ASSERT_EQ(actual.ring.size(), expected.ring.size());
    std::size_t differing = 0;
    for (std::size_t i = 0; i < expected.ring.size(); ++i) differing += actual.ring[i] != expected.ring[i] ? 1 : 0;
    EXPECT_EQ(differing, 0u) << "bytes of the ring that differ";
  }
}

// A signal changed between two runs is what the next run's blocks are made of.
TEST(BlockProductionTest, ASignalChangedBetweenRunsIsWhatTheNextRunGives) {
  BoardRun b(true);
  const auto first = b.run([](BoardRun& r) { r.armAcquisition({0}, kDivisor10us, r.ring()); }, 10 * kTicksPerScan);
  EXPECT_EQ(first.ring[0] | first.ring[1] << 8, defaultInputLevel(0));
  b.board->setInputSignal(0, InputSignal{.level = 0x0F0F});
  b.setFpga(reg::kAcqControl, reg::kAcqResetFifo);
  b.setBridge(reg::kDmaCommandStatus[1], reg::kDmaAbort, AccessWidth::Byte);
  b.armAcquisition({0}, kDivisor10us, b.ring());
  b.elapse(10 * kTicksPerScan);
  ASSERT_EQ(b.fpga(reg::kAcqScanCounter), 10);
  EXPECT_EQ(b.hostSample(kBuffer), 0x0F0F);
}

}  // namespace
}  // namespace sim::testing
