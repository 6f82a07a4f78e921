// The extended control register: modes, the FIFO with its full and empty
// flags, configuration registers, and the hardware's ECP transfers.
#include <numeric>

#include "port_fixture.h"

namespace sim {
namespace {

class ParallelPortEcp : public testing::PortFixture {
 protected:
  std::uint8_t ecr() { return in(lpt::kEcr); }
  bool full() { return ecr() & lpt::kEcrFull; }
  bool empty() { return ecr() & lpt::kEcrEmpty; }
};

TEST_F(ParallelPortEcp, PowersUpInStandardModeWithAnEmptyFifo) { EXPECT_EQ(ecr(), 0x15); }

TEST_F(ParallelPortEcp, ModeFieldReadsBackAndStatusBitsAreReadOnly) {
  out(lpt::kEcr, 0xFF);
  EXPECT_EQ(ecr(), 0xFD) << "configuration mode, flags 4-2 set, full clear, empty set";
  EXPECT_EQ(port.ecrMode(), lpt::EcrMode::Config);
}

TEST_F(ParallelPortEcp, TestModeFifoFillsToItsDepthAndEmptiesInOrder) {
  setMode(lpt::EcrMode::FifoTest);
  int written = 0;
  while (!full() && written < 100) out(lpt::kEcpFifo, static_cast<std::uint8_t>(written++));
  EXPECT_EQ(written, 16);
  out(lpt::kEcpFifo, 0xEE);  // no room: dropped
  int read = 0;
  while (!empty() && read < 100) EXPECT_EQ(in(lpt::kEcpFifo), read++);
  EXPECT_EQ(read, 16);
  EXPECT_TRUE(unit.forwardSeen.empty()) << "test mode moves nothing over the cable";
}

TEST_F(ParallelPortEcp, EnteringStandardOrByteModeEmptiesTheFifo) {
  const struct {
    lpt::EcrMode next;
    std::size_t left;
  } cases[] = {{lpt::EcrMode::Spp, 0}, {lpt::EcrMode::Byte, 0}, {lpt::EcrMode::Config, 3}};
  for (const auto& c : cases) {
    setMode(lpt::EcrMode::FifoTest);
    while (!empty()) in(lpt::kEcpFifo);
    for (int i = 0; i < 3; ++i) out(lpt::kEcpFifo, 0x00);
    setMode(c.next);
    EXPECT_EQ(port.fifoLevel(), c.left) << "mode " << static_cast<int>(c.next);
  }
}

TEST_F(ParallelPortEcp, ConfigurationRegistersReportTheImplementationInterruptAndDma) {
  EXPECT_EQ(in(lpt::kEcpConfigB), 0xFF) << "not outside configuration mode";
  setMode(lpt::EcrMode::Config);
  EXPECT_EQ(in(lpt::kEcpFifo), 0x10) << "configuration A: 8-bit";
  EXPECT_EQ(in(lpt::kEcpConfigB), (1 << 3) | 3) << "IRQ 7, DMA 3";
}

TEST_F(ParallelPortEcp, ForwardFifoDrainsIntoTheUnitWithCommandsMarked) {
  out(lpt::kControl, 0x04);
  setMode(lpt::EcrMode::Ecp);
  out(lpt::kEcpFifo, 0x11);
  out(lpt::kData, 0x82);  // the address FIFO in ECP mode
  const std::vector<std::pair<std::uint8_t, bool>> expected{{0x11, false}, {0x82, true}};
  EXPECT_EQ(unit.forwardSeen, expected);
  EXPECT_TRUE(empty());
}

TEST_F(ParallelPortEcp, ForwardFifoFillsWhileTheUnitHoldsOff) {
  out(lpt::kControl, 0x04);
  setMode(lpt::EcrMode::Ecp);
  unit.acceptsForward = false;
  for (int i = 0; i < 20; ++i) out(lpt::kEcpFifo, static_cast<std::uint8_t>(i));
  EXPECT_TRUE(full());
  unit.acceptsForward = true;
  EXPECT_TRUE(empty());
  ASSERT_EQ(unit.forwardSeen.size(), 16u);
  EXPECT_EQ(unit.forwardSeen.back().first, 15);
}

TEST_F(ParallelPortEcp, ReverseFifoFillsFromTheUnit) {
  for (int i = 0; i < 20; ++i) unit.reverseQueue.push_back(static_cast<std::uint8_t>(0x40 + i));
  setMode(lpt::EcrMode::Ecp);
  out(lpt::kControl, 0x24);
  EXPECT_TRUE(full());
  std::vector<std::uint8_t> got;
  while (!empty() && got.size() < 40) got.push_back(in(lpt::kEcpFifo));
  std::vector<std::uint8_t> expected(20);
  std::iota(expected.begin(), expected.end(), 0x40);
  EXPECT_EQ(got, expected);
}

TEST_F(ParallelPortEcp, FifoModesHoldStrobeAndAutoFeedAsTheyWere) {
  setMode(lpt::EcrMode::Byte);
  out(lpt::kControl, 0x06);
  setMode(lpt::EcrMode::Ecp);
  out(lpt::kControl, 0x25);
  EXPECT_EQ(unit.controlSeen.back(), 0x26) << "strobe and auto-feed stay as the mode found them";
  setMode(lpt::EcrMode::Byte);
  EXPECT_EQ(unit.controlSeen.back(), 0x25);
}

}  // namespace
}  // namespace sim
