// The Pelmora/2000 unit behind the parallel port in every mode: it attaches
// with its identification, assembles 16-bit registers from byte pairs,
// delivers the simulated levels from its FIFO in scan order, tells a FIFO
// read from a read of register 0, and drops off the link when unplugged.
#include <gtest/gtest.h>

#include <ostream>

#include "pelmora2000_fixture.h"

namespace sim::testing {
namespace {

struct ModeCase {
  std::uint32_t mode;
  Pelmora2000Link link;
  const char* name;
};
const ModeCase kModes[] = {
    {dc::protocol::kNibble, Pelmora2000Link::Nibble, "Nibble"},
    {dc::protocol::kByte, Pelmora2000Link::Byte, "Byte"},
    {dc::protocol::kEpp, Pelmora2000Link::Epp, "Epp"},
    {dc::protocol::kEppFast, Pelmora2000Link::Epp, "EppFast"},
    {dc::protocol::kEcp, Pelmora2000Link::Ecp, "Ecp"},
    {dc::protocol::kEpp8, Pelmora2000Link::Epp, "Epp8"},
};

void PrintTo(const ModeCase& mode, std::ostream* out) { *out << mode.name; }

class EveryMode : public PelmoraFixture, public ::testing::TestWithParam<ModeCase> {
 protected:
  void SetUp() override {
    ASSERT_EQ(dc::vyxProtocol(link_, GetParam().mode), GetParam().mode) << logText();
    EXPECT_EQ(unit_.link(), GetParam().link);
  }
};

TEST_P(EveryMode, SixteenBitRegistersRoundTripThroughBytePairs) {
  for (const auto& [reg, value] : {std::pair{93u, std::uint16_t{0x1234}}, {16u, 0xA55A}, {81u, 0x00FF}}) {
    writeWord(reg, value);
    EXPECT_EQ(unit_.registerValue(reg), value) << reg;
  }
  EXPECT_EQ(readWord(93), 0x1234);
  writeWord(120, 0x02);  // one byte: the FPGA version command
  EXPECT_EQ(readWord(121), unit_.config().fpgaVersion);
  EXPECT_TRUE(unit_.inStep());
}

TEST_P(EveryMode, FifoDeliversTheLevelsInScanOrderAndRegisterZeroReadsLeaveItWhole) {
  unit_.setInputSignal(0, {.level = 0x1111});
  unit_.setInputSignal(3, {.level = 0x3C3C});
  startScanning({0, 3}, 1000);
  advanceMs(25);
  EXPECT_EQ(readWord(122) & 0x0C, 0x08) << "not empty, below half full";
  // Reads of register 0 while samples wait must neither take a sample nor
  // upset the pairing.
  (void)readWord(0);
  (void)readWord(0);
  const std::vector<std::uint16_t> samples = readFifo(50);
  for (std::size_t i = 0; i < samples.size(); ++i) ASSERT_EQ(samples[i], i % 2 ? 0x3C3C : 0x1111) << i;
  EXPECT_EQ(readWord(122) & 0x08, 0) << "all 25 scans read";
  EXPECT_EQ(readWord(0), 0x31);
  writeWord(93, 0xBEEF);
  EXPECT_EQ(readWord(93), 0xBEEF);
}

TEST_P(EveryMode, OneOddByteRealignsAUnitKnockedOutOfStep) {
  unit_.knockOutOfStep();
  writeWord(93, 0x0001);
  EXPECT_NE(readWord(93) & 0xFF, 0x01);
  dc::linkWriteRegister(link_, 93, 0x55);  // the single byte the engine's second pass sends
  for (std::uint16_t value : {0x0001, 0x0080, 0x00FF}) {
    writeWord(93, value);
    EXPECT_EQ(readWord(93), value);
  }
}

TEST_P(EveryMode, UnpluggedUnitDropsTheLinkToModeZero) {
  unit_.setFault(Pelmora2000Fault::Unplugged, true);
  writeWord(93, 0x1234);
  if (GetParam().mode == dc::protocol::kEcp) writeWord(93, 0x1234);  // ECP learns it from a handshake first
  EXPECT_EQ(link_.online, 0u);
  EXPECT_NE(logText().find("Tremolux no longer online"), std::string::npos);
  EXPECT_EQ(unit_.registerValue(93), 0);
}

INSTANTIATE_TEST_SUITE_P(Pelmora2000, EveryMode, ::testing::ValuesIn(kModes),
                         [](const auto& info) { return std::string(info.param.name); });

class Pelmora2000Link : public PelmoraFixture, public ::testing::Test {};

TEST_F(Pelmora2000Link, EcpReadsALongFifoInBlocksAndKeepsUp) {
  ASSERT_EQ(dc::vyxProtocol(link_, dc::protocol::kEcp), dc::protocol::kEcp);
  unit_.setInputSignal(1, {.kind = InputSignal::Kind::Ramp, .level = 100, .step = 1});
  startScanning({1}, 10);
  advanceMs(30);  // 3,000 scans
  const std::vector<std::uint16_t> samples = readFifo(3000);
  for (std::size_t i = 0; i < samples.size(); ++i) ASSERT_EQ(samples[i], 100 + i) << i;
}

TEST_F(Pelmora2000Link, LostHandshakeStallsTheEcpEvents) {
  ASSERT_EQ(dc::vyxProtocol(link_, dc::protocol::kEcp), dc::protocol::kEcp);
  unit_.setFault(Pelmora2000Fault::LostHandshake, true);
  writeWord(93, 0x1234);
  EXPECT_NE(logText().find("handshake failed"), std::string::npos);
  writeWord(93, 0x1234);
  EXPECT_EQ(link_.online, 0u);
}

}  // namespace
}  // namespace sim::testing
