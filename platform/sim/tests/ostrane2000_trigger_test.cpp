// The hardware trigger: the analog comparator on the first scan entry's
// input against the trigger DACs, and the digital trigger input's kinds.
#include <gtest/gtest.h>

#include "ostrane2000_fixture.h"

namespace sim::testing {
namespace {

constexpr std::uint64_t kDivisor10us = 9;
constexpr std::int64_t kTicksPerScan = 100;
constexpr PhysicalAddress kTable = BoardFixture::kHost;
constexpr PhysicalAddress kBuffer = BoardFixture::kHost + 0x1000;
constexpr std::uint16_t kRisingEdge = 0x01;
constexpr std::uint16_t kFallingEdge = 0x05;
constexpr std::uint16_t kAbove = 0x03;
constexpr std::uint16_t kBelow = 0x07;

class TriggerTest : public LoadedBoardFixture {
 protected:
  // Channel 1 scanned, the FIFO on and waiting for the trigger.
  void armWaiting() {
    setBridge(reg::kDmaCommandStatus[1], reg::kDmaAbort, AccessWidth::Byte);  // a fresh chain each time
    const std::uint32_t chain = buildChain(kTable, kBuffer, 4, 4096, reg::kAcqFifo, reg::kLinkLocalToPci, true);
    armAcquisition({1}, kDivisor10us, chain, false);
    setFpga(reg::kAcqControl, reg::kAcqSelectGroup);
  }
  void setTriggerDacs(std::uint16_t hysteresis, std::uint16_t threshold) {
    setFpga(reg::kTrigDac, hysteresis);
    ASSERT_TRUE(settle());
    setFpga(reg::kTrigDac, 0x8000 | threshold);
    ASSERT_TRUE(settle());
  }
  bool fired() { return (fpga(reg::kTrigStatus) & reg::kTrigStatusFired) != 0; }
};

InputSignal ramp(std::uint16_t level, std::int32_t step) {
  return InputSignal{.kind = InputSignal::Kind::Ramp, .level = level, .step = step};
}

// A level or ramp input at sample s.
std::uint16_t signalAt(const InputSignal& signal, std::uint64_t s) {
  if (signal.kind == InputSignal::Kind::Level) return signal.level;
  return static_cast<std::uint16_t>(signal.level + static_cast<std::int64_t>(signal.step) * static_cast<std::int64_t>(s));
}

TEST_F(TriggerTest, ComparatorFiresAsItsControlWordSays) {
  // Ramps move one 12-bit code per scan-clock tick: code = level / 16 + step / 16 x i.
  struct Case {
    const char* what;
    std::uint16_t control;
    InputSignal signal;
    std::uint16_t hysteresis, threshold;
    std::uint64_t firesAt;  // input sample index that fires, +1; 0 never
  };
  const Case cases[] = {
      {"rising edge", kRisingEdge, ramp(0x1000, 0x10), 0x105, 0x110, 18},
      {"falling edge", kFallingEdge, ramp(0x2000, -0x10), 0x1F8, 0x1F0, 18},
      {"above", kAbove, ramp(0x1000, 0x10), 0, 0x110, 18},
      {"below", kBelow, ramp(0x2000, -0x10), 0, 0x1F0, 18},
      {"above from the start", kAbove, InputSignal{.level = 0x2000}, 0, 0x110, 1},
      {"rising edge never below the hysteresis", kRisingEdge, InputSignal{.level = 0x2000}, 0x105, 0x110, 0},
      {"rising edge: equal does not fire", kRisingEdge, ramp(0x1000, 0x10), 0x105, 0x100 + 40, 42},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::fill(memory.bytes.begin() + 0x1000, memory.bytes.end(), 0);
    board->setInputSignal(1, c.signal);
    setTriggerDacs(c.hysteresis, c.threshold);
    armWaiting();
    setFpga(reg::kTrigControl, c.control);
    const std::uint64_t wait = c.firesAt == 0 ? 1000 : c.firesAt;
    elapse(static_cast<std::int64_t>(wait) * kTicksPerScan - 1);
    EXPECT_FALSE(fired());
    elapse(1 + 5 * kTicksPerScan);
    if (c.firesAt == 0) {
      EXPECT_FALSE(fired());
      EXPECT_EQ(fpga(reg::kAcqScanCounter), 0);
      continue;
    }
    EXPECT_TRUE(fired());
    EXPECT_EQ(fpga(reg::kAcqScanCounter), 5) << "scanning starts at the firing tick";
    // The first scan is the input's next sample: the data continue the signal.
    for (std::uint64_t j = 0; j < 4; ++j)  // the DMA moves pairs: the fifth waits in the FIFO
      EXPECT_EQ(hostSample(kBuffer + 2 * j), signalAt(c.signal, c.firesAt + j)) << j;
    setFpga(reg::kTrigControl, 0);
  }
}

TEST_F(TriggerTest, DigitalInputFiresOnItsEdgeOrLevel) {
  struct Case {
    const char* what;
    std::uint16_t control;
    bool atEnable, afterHigh, afterLow;
  };
  const Case cases[] = {
      {"rising", kRisingEdge, false, true, true},
      {"falling", kFallingEdge, false, false, true},
      {"high", kAbove, false, true, true},
      {"low: the idle pin already is", kBelow, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    armWaiting();
    setFpga(reg::kTrigControl, reg::kTrigDigital | c.control);
    EXPECT_EQ(fired(), c.atEnable);
    board->setTriggerInput(true);
    EXPECT_EQ(fired(), c.afterHigh);
    board->setTriggerInput(false);
    EXPECT_EQ(fired(), c.afterLow);
    elapse(3 * kTicksPerScan);
    EXPECT_EQ(fpga(reg::kAcqScanCounter), 3);
    setFpga(reg::kTrigControl, 0);
  }
}

TEST_F(TriggerTest, ADisabledTriggerIgnoresItsInputs) {
  board->setInputSignal(1, InputSignal{.level = 0xF000});
  setTriggerDacs(0, 0x100);
  armWaiting();
  setFpga(reg::kTrigControl, kAbove & ~1);
  board->fireHardwareTrigger();
  elapse(10 * kTicksPerScan);
  EXPECT_FALSE(fired());
  EXPECT_EQ(fpga(reg::kAcqScanCounter), 0);
}

}  // namespace
}  // namespace sim::testing
