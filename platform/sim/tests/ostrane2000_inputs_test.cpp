// What drives the board from outside or from its own clock: the external
// clock inputs, counting counters, expansion modules, and a board that
// falls behind its clock and catches up without overrunning, and the tick
// that made each scan.
#include <gtest/gtest.h>

#include <optional>

#include "ostrane2000_fixture.h"

namespace sim::testing {
namespace {

// The tests here program clocks, counters and scan lists through registers, advance the
// hand-driven clock, and compare what the board made with a count worked out from elapsed ticks. A
// register access is what lets the board catch up with the clock, so tests read the scan counter
// before they look at host memory or output history. Divisor 9 and 100 ticks per scan belong
// together and must change together. Because the DMA moves samples in pairs, the tests that check
// host memory let an even number of samples be made.
constexpr std::uint64_t kDivisor10us = 9;
constexpr std::int64_t kTicksPerScan = 100;
constexpr PhysicalAddress kTable = BoardFixture::kHost;
constexpr PhysicalAddress kBuffer = BoardFixture::kHost + 0x1000;

class InputsTest : public LoadedBoardFixture {
 protected:
  // Aborts input DMA before rewriting the descriptors, so a chain left running by an earlier arm
  // is not walked while it changes. The ring is 4 x 4096 bytes, or 8,192 samples.
  std::uint32_t ring() {
    setBridge(reg::kDmaCommandStatus[1], reg::kDmaAbort, AccessWidth::Byte);
    return buildChain(kTable, kBuffer, 4, 4096, reg::kAcqFifo, reg::kLinkLocalToPci, true);
  }
};

TEST_F(InputsTest, ExternalClockPacesTheScansOnTheEdgeTheSelectNames) {
  struct Case {
    const char* what;
    std::int64_t period;
    std::uint16_t select;
    std::uint16_t scans;  // after 10,500 ticks
  };
  // The counts fit a clock whose phase starts when it is set: with period 1000, rising edges come
  // at 1000 to 10,000, ten of them, and falling edges at 500 to 10,500, eleven, the last on the
  // final tick.
  const Case cases[] = {
      {"rising edges", 1000, 0x133, 10},
      {"falling edges, half a period later", 1000, 0x033, 11},
      {"a silent clock", 0, 0x133, 0},
  };
  for (const Case& c : cases) {
    board->setExternalClock(Ostrane2000Clock::Acquisition, c.period);
    armAcquisition({0}, kDivisor10us, ring(), false);
    // The arm was told not to start, so this write both picks the clock edge and begins the
    // scanning.
    setFpga(reg::kAcqControl, c.select);
    elapse(10'500);
    EXPECT_EQ(fpga(reg::kAcqScanCounter), c.scans) << c.what;
    setFpga(reg::kAcqControl, reg::kAcqSelectGroup);
  }
}

class OutputClockTest : public LoadedBoardFixture {
 protected:
  // DAC 0 fed from a ring of four samples 0..3.
  void primeOutput(std::uint16_t base) {
    for (std::uint16_t i = 0; i < 4; ++i) memory.bytes[0x2000 + 2 * i] = static_cast<std::uint8_t>(i);
    // One 8-byte descriptor that links to itself. Its table sits at 0x100, clear of the input
    // table at offset 0, but the samples at 0x2000 lie inside the 16 KB input buffer, so a test
    // using both must stay under 2,048 input samples.
    const std::uint32_t chain = buildChain(kHost + 0x100, kHost + 0x2000, 1, 8, reg::kDacFifo, 0, true);
    setFpga(reg::kDacControl, reg::kDacReset);
    setFpga(reg::kDacControl, 0x21);
    const std::uint32_t dma = reg::kDmaChannelBase[0];
    setBridge(dma + reg::kDmaMode, 0x21AC1);
    setBridge(dma + reg::kDmaDescriptorPointer, chain);
    setBridge(reg::kDmaCommandStatus[0], 0x0B, AccessWidth::Byte);
    setFpga(reg::kDmaControl, reg::kDmaControlOutOn);
    setFpga(reg::kDacControl, base);
  }
};

TEST_F(OutputClockTest, ExternalOutputClockPacesTheUpdates) {
  board->setExternalClock(Ostrane2000Clock::Output, 500);
  primeOutput(0x112);
  setFpga(reg::kDacControl, 0x112 | 0x11);
  // Edges at 500, 1000, up to 3000 give six updates; the ring of four wraps after the fourth,
  // hence 0, 1, 2, 3, 0, 1.
  elapse(3'100);
  EXPECT_EQ(fpga(reg::kDacScanCounter), 6);
  EXPECT_EQ(board->dacHistory(0), (std::vector<std::uint16_t>{0, 1, 2, 3, 0, 1}));
}

TEST_F(OutputClockTest, AcquisitionClockGivesOneUpdatePerScan) {
  // Output is primed first, so its FIFO already has samples when the shared start comes.
  primeOutput(0x14);
  const std::uint32_t chain = buildChain(kTable, kBuffer, 4, 4096, reg::kAcqFifo, reg::kLinkLocalToPci, true);
  armAcquisition({0}, kDivisor10us, chain, false);
  setFpga(reg::kAcqControl, 0x34 | reg::kAcqSelectStart);  // starts the output with the scan
  elapse(7 * kTicksPerScan);
  EXPECT_EQ(fpga(reg::kAcqScanCounter), 7);
  EXPECT_EQ(fpga(reg::kDacScanCounter), 7);
}

TEST_F(InputsTest, CountersCountTheirInputWhileGated) {
  board->setCounterClock(1, 100);
  setFpga(reg::kTmrCtrControl, 0x81);  // gate on
  elapse(1'050);
  EXPECT_EQ(fpga(reg::kCounter0 + 2), 10);
  setFpga(reg::kTmrCtrControl, 0x80);  // gate off: holds
  elapse(1'000);
  EXPECT_EQ(fpga(reg::kCounter0 + 2), 10);
  setFpga(reg::kTmrCtrControl, 0x83);  // clear, gate on
  EXPECT_EQ(fpga(reg::kCounter0 + 2), 0);
  elapse(300);
  EXPECT_EQ(board->counter(1), 3);
  // Three more input clocks take it through 0xFFFF and 0 to 1.
  board->setCounterInput(1, 0xFFFE);  // a loaded value counts on and wraps
  elapse(300);
  EXPECT_EQ(board->counter(1), 1);
}

TEST_F(InputsTest, CascadedPairCountsTheLowCountersWraps) {
  board->setCounterClock(0, 1);
  setFpga(reg::kTmrCtrControl, 0x51);
  setFpga(reg::kTmrCtrControl, 0x71);
  setFpga(reg::kTmrCtrControl, 0x91);
  // Counter 0 is clocked on each tick, so it wraps three times and is left at 5.
  elapse(3 * 0x10000 + 5);
  EXPECT_EQ(fpga(reg::kCounter0), 5);
  EXPECT_EQ(fpga(reg::kCounter0 + 4), 3);
  setFpga(reg::kTmrCtrControl, 0x50);  // apart: counter 2 counts its own, silent input
  // Enough for counter 0 to wrap once more; counter 2 would read 4 if the pair were still joined.
  elapse(0x10000);
  EXPECT_EQ(fpga(reg::kCounter0 + 4), 3);
}

TEST_F(InputsTest, ScannedCounterReadsItsCountAtEachScansTick) {
  board->setCounterClock(3, kTicksPerScan);
  setFpga(reg::kTmrCtrControl, 0xA1);
  setFpga(reg::kAcqControl, reg::kAcqClearScanList);
  // Bit 4 of the second word marks the last entry, as in loadSingleEnded; the third selects
  // counter 3.
  loadEntry({0, 1 | 4, 0x88 + 2 * 3, 0});
  armLoaded(kDivisor10us, ring());
  elapse(6 * kTicksPerScan);
  ASSERT_EQ(fpga(reg::kAcqScanCounter), 6);
  // Counter and pacer share a period, and the count due on a scan's own tick is included: the scan
  // at tick 100 reads 1, not 0.
  for (std::uint16_t j = 0; j < 6; ++j) EXPECT_EQ(hostSample(kBuffer + 2 * j), j + 1) << j;
}

TEST_F(InputsTest, ExpansionModuleFeedsItsMainChannelByLocalChannel) {
  // Expansion signals are numbered from 16, sixteen to a main channel: 16 x (2 + 1) + 5 = 53. The
  // last is 271, which is why 272 throws below.
  board->setExpansionSignal(16 * 3 + 5, InputSignal{.level = 0x1234});  // module on main channel 2
  setFpga(reg::kAcqControl, reg::kAcqClearScanList);
  loadSingleEnded(2, false, 5);
  loadSingleEnded(2, false, 6);
  loadSingleEnded(3, true, 5);
  armLoaded(kDivisor10us, ring());
  elapse(2 * kTicksPerScan);
  ASSERT_EQ(fpga(reg::kAcqScanCounter), 2);
  EXPECT_EQ(hostSample(kBuffer), 0x1234);
  EXPECT_EQ(hostSample(kBuffer + 2), defaultExpansionLevel(16 * 3 + 6));
  EXPECT_EQ(hostSample(kBuffer + 4), defaultInputLevel(3)) << "no module on main channel 3";
  EXPECT_THROW(board->setExpansionSignal(272, InputSignal{}), std::out_of_range);
}

TEST_F(InputsTest, EachScanIsDatedByThePacerTickThatMadeIt) {
  // Moves the clock off a multiple of 100, so dates counted from the arm differ from dates on an
  // absolute grid.
  elapse(12'345);  // the clock stands still through the arm: the pacer starts here
  const std::int64_t armedAt = now.load();
  armAcquisition({0, 1}, kDivisor10us, ring());
  EXPECT_EQ(board->scanMadeAt(1), std::nullopt) << "nothing made yet";
  elapse(5 * kTicksPerScan + kTicksPerScan / 2);
  ASSERT_EQ(fpga(reg::kAcqScanCounter), 5);
  for (std::uint64_t scan = 1; scan <= 5; ++scan) {
    const std::optional<std::int64_t> made = board->scanMadeAt(scan);
    ASSERT_TRUE(made.has_value()) << scan;
    EXPECT_EQ(*made, armedAt + static_cast<std::int64_t>(scan) * kTicksPerScan) << scan;
  }
  EXPECT_EQ(board->scanMadeAt(6), std::nullopt) << "owed half a scan from now";
  EXPECT_EQ(board->scanMadeAt(0), std::nullopt);
}

TEST_F(InputsTest, ABoardBehindItsClockCatchesUpWithoutOverrunning) {
  armAcquisition({0}, kDivisor10us, ring());
  elapse(100'000 * kTicksPerScan);
  EXPECT_EQ(fpga(reg::kAcqScanCounter), 8192) << "one access catches up on 8,192 samples at most";
  EXPECT_EQ(fpga(reg::kAcqStatus) & reg::kAcqStatusOverrun, 0) << "owed, not lost: the DMA drains the FIFO";
  // The scan register is 16 bits wide and cannot show 100,000, so the total comes from the board.
  // At 8,192 an access that takes 13 accesses; the limit of 20 ends the loop if progress stops.
  for (int access = 0; access < 20 && board->scansAcquired() < 100'000; ++access) fpga(reg::kAcqScanCounter);
  EXPECT_EQ(board->scansAcquired(), 100'000u);
  EXPECT_EQ(fpga(reg::kAcqStatus) & reg::kAcqStatusOverrun, 0);

  board->setFault(Ostrane2000Fault::DmaStall, true);  // nothing drains now: the FIFO fills and overflows
  // The FIFO starts empty here, so 8,192 undrained samples just fill it and one more scan
  // overruns.
  elapse(8192 * kTicksPerScan);
  EXPECT_EQ(fpga(reg::kAcqStatus) & reg::kAcqStatusOverrun, 0);
  elapse(kTicksPerScan);
  EXPECT_NE(fpga(reg::kAcqStatus) & reg::kAcqStatusOverrun, 0);
}

}  // namespace
}  // namespace sim::testing
