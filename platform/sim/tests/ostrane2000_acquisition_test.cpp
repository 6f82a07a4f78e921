// Acquisition through the scan list, pacer, FIFO and the bridge's
// scatter-gather DMA into host memory.
#include <gtest/gtest.h>

#include "ostrane2000_fixture.h"

namespace sim::testing {
namespace {

constexpr std::uint64_t kDivisor10us = 9;        // (9 + 1) x 1 us
constexpr std::int64_t kTicksPerScan = 100;      // 10 us in 100-ns ticks
constexpr PhysicalAddress kTable = BoardFixture::kHost;
constexpr PhysicalAddress kBuffer = BoardFixture::kHost + 0x1000;

using AcquisitionTest = LoadedBoardFixture;

TEST_F(AcquisitionTest, LevelsArriveCountExactInScanOrderThroughTheChain) {
  const std::vector<unsigned> channels = {2, 9, 5};
  const std::uint32_t chain = buildChain(kTable, kBuffer, 4, 4096, reg::kAcqFifo, reg::kLinkLocalToPci, true);
  armAcquisition(channels, kDivisor10us, chain);
  elapse(50 * kTicksPerScan);

  EXPECT_EQ(fpga(reg::kAcqScanCounter), 50);
  for (std::size_t i = 0; i < 150; ++i)
    ASSERT_EQ(hostSample(kBuffer + 2 * i), defaultInputLevel(channels[i % 3])) << "sample " << i;
  EXPECT_EQ(hostSample(kBuffer + 300), 0) << "nothing beyond the 50th scan";
  EXPECT_NE(fpga(reg::kAcqStatus) & reg::kAcqStatusScanning, 0);
}

TEST_F(AcquisitionTest, CircularChainWrapsToItsFirstBlock) {
  board->setInputSignal(0, InputSignal{.kind = InputSignal::Kind::Ramp, .level = 0, .step = 1});
  const std::uint32_t chain = buildChain(kTable, kBuffer, 2, 64, reg::kAcqFifo, reg::kLinkLocalToPci, true);
  armAcquisition({0}, kDivisor10us, chain);
  elapse(100 * kTicksPerScan);

  EXPECT_EQ(fpga(reg::kAcqScanCounter), 100);
  for (std::uint16_t i = 0; i < 64; ++i) EXPECT_EQ(hostSample(kBuffer + 2 * i), i < 36 ? 64 + i : i) << i;
  EXPECT_EQ(bridge(reg::kDmaCommandStatus[1], AccessWidth::Byte) & reg::kDmaDone, 0) << "a ring never ends";
}

TEST_F(AcquisitionTest, ChainEndSetsDoneAndTheFullFifoOverruns) {
  const std::uint32_t chain = buildChain(kTable, kBuffer, 1, 64, reg::kAcqFifo, reg::kLinkLocalToPci, false);
  armAcquisition({0}, kDivisor10us, chain);
  elapse(32 * kTicksPerScan);
  EXPECT_NE(bridge(reg::kDmaCommandStatus[1], AccessWidth::Byte) & reg::kDmaDone, 0);
  EXPECT_EQ(fpga(reg::kAcqStatus) & reg::kAcqStatusOverrun, 0);

  elapse(8192 * kTicksPerScan);  // the FIFO holds 8,192 samples
  EXPECT_EQ(fpga(reg::kAcqStatus) & reg::kAcqStatusOverrun, 0);
  elapse(kTicksPerScan);
  const std::uint16_t status = fpga(reg::kAcqStatus);
  EXPECT_NE(status & reg::kAcqStatusOverrun, 0);
  EXPECT_EQ(status & reg::kAcqStatusScanning, 0) << "an overrun stops the scan";
}

TEST_F(AcquisitionTest, DescriptorInterruptRaisesTheLineUntilCleared) {
  const std::uint8_t line = board->interruptLine();
  setBridge(reg::kBridgeIntCsr, reg::kIntCsrPciEnable | reg::kIntCsrDma1Enable);
  std::uint32_t chain = buildChain(kTable, kBuffer, 2, 64, reg::kAcqFifo, reg::kLinkLocalToPci, true);
  putDword(kTable + 12, static_cast<std::uint32_t>(kTable + 16) | reg::kLinkInPciSpace | reg::kLinkLocalToPci |
                            reg::kLinkInterrupt);
  armAcquisition({0}, kDivisor10us, chain);
  elapse(31 * kTicksPerScan);
  EXPECT_EQ(fpga(reg::kAcqScanCounter), 31);
  EXPECT_FALSE(bus.interruptRaised(line));
  elapse(kTicksPerScan);  // the first block is full
  EXPECT_EQ(fpga(reg::kAcqScanCounter), 32);
  EXPECT_TRUE(bus.interruptRaised(line));
  EXPECT_NE(bridge(reg::kBridgeIntCsr) & reg::kIntCsrDma1Active, 0u);
  setBridge(reg::kDmaCommandStatus[1], reg::kDmaEnable | reg::kDmaClearInterrupt, AccessWidth::Byte);
  EXPECT_FALSE(bus.interruptRaised(line));
  EXPECT_EQ(bridge(reg::kBridgeIntCsr) & reg::kIntCsrDma1Active, 0u);
}

TEST_F(AcquisitionTest, IntCsrGatesTheChannelsInterrupt) {
  const std::uint8_t line = board->interruptLine();
  std::uint32_t chain = buildChain(kTable, kBuffer, 1, 64, reg::kAcqFifo, reg::kLinkLocalToPci, true);
  putDword(kTable + 12, static_cast<std::uint32_t>(kTable) | reg::kLinkInPciSpace | reg::kLinkLocalToPci |
                            reg::kLinkInterrupt);
  armAcquisition({0}, kDivisor10us, chain);
  elapse(32 * kTicksPerScan);
  struct Case {
    std::uint32_t intCsr;
    bool raised;
  };
  for (const Case& c : {Case{0, false}, Case{reg::kIntCsrPciEnable, false},
                        Case{reg::kIntCsrPciEnable | reg::kIntCsrDma0Enable, false},
                        Case{reg::kIntCsrDma1Enable, false},
                        Case{reg::kIntCsrPciEnable | reg::kIntCsrDma1Enable, true}}) {
    setBridge(reg::kBridgeIntCsr, c.intCsr);
    EXPECT_EQ(bus.interruptRaised(line), c.raised) << std::hex << c.intCsr;
    EXPECT_NE(bridge(reg::kBridgeIntCsr) & reg::kIntCsrDma1Active, 0u) << "pending whatever the enables";
  }
}

TEST_F(AcquisitionTest, FaultKnobsOverrunOrStall) {
  struct Case {
    Ostrane2000Fault fault;
    std::uint16_t counterAfter;
    bool overrun;
  };
  for (const Case& c : {Case{Ostrane2000Fault::FifoOverrun, 0, true}, Case{Ostrane2000Fault::DmaStall, 10, false}}) {
    std::fill(memory.bytes.begin() + 0x1000, memory.bytes.end(), 0);
    const std::uint32_t chain = buildChain(kTable, kBuffer, 4, 4096, reg::kAcqFifo, reg::kLinkLocalToPci, true);
    board->setFault(c.fault, true);
    armAcquisition({3}, kDivisor10us, chain);
    elapse(10 * kTicksPerScan);
    EXPECT_EQ(fpga(reg::kAcqScanCounter), c.counterAfter);
    EXPECT_EQ((fpga(reg::kAcqStatus) & reg::kAcqStatusOverrun) != 0, c.overrun);
    EXPECT_EQ(hostSample(kBuffer), 0) << "nothing reached memory";
    board->setFault(c.fault, false);
  }
}

TEST_F(AcquisitionTest, HardwareTriggerStartsTheScan) {
  const std::uint32_t chain = buildChain(kTable, kBuffer, 4, 4096, reg::kAcqFifo, reg::kLinkLocalToPci, true);
  armAcquisition({1}, kDivisor10us, chain, false);
  setFpga(reg::kAcqControl, reg::kAcqSelectGroup);
  setFpga(reg::kTrigControl, reg::kTrigDigital | reg::kTrigEnable);
  elapse(10 * kTicksPerScan);
  EXPECT_EQ(fpga(reg::kAcqScanCounter), 0);
  EXPECT_EQ(fpga(reg::kTrigStatus) & reg::kTrigStatusFired, 0);

  board->fireHardwareTrigger();
  elapse(7 * kTicksPerScan);
  EXPECT_EQ(fpga(reg::kAcqScanCounter), 7);
  EXPECT_NE(fpga(reg::kTrigStatus) & reg::kTrigStatusFired, 0);
}

TEST_F(AcquisitionTest, OddLastSampleWaitsInTheResultsRegister) {
  const std::uint32_t chain = buildChain(kTable, kBuffer, 4, 4096, reg::kAcqFifo, reg::kLinkLocalToPci, true);
  armAcquisition({4, 6, 8}, kDivisor10us, chain);
  elapse(3 * kTicksPerScan);  // nine samples: the DMA moves pairs
  setFpga(reg::kAcqControl, reg::kAcqStopPacer);
  EXPECT_EQ(hostSample(kBuffer + 14), defaultInputLevel(6));
  EXPECT_EQ(hostSample(kBuffer + 16), 0);
  const std::uint16_t status = fpga(reg::kAcqStatus);
  EXPECT_EQ(status & (reg::kAcqStatusScanning | reg::kAcqStatusDmaPending), 0) << "settled";
  ASSERT_NE(status & reg::kAcqStatusFifoData, 0);
  EXPECT_EQ(fpga(reg::kAcqResults), defaultInputLevel(8));
  EXPECT_EQ(fpga(reg::kAcqStatus) & reg::kAcqStatusFifoData, 0);
}

}  // namespace
}  // namespace sim::testing
