// EPP address and data cycles, and the time-out of a unit that does not
// answer.
#include "port_fixture.h"

namespace sim {
namespace {

class ParallelPortEpp : public testing::PortFixture {};

TEST_F(ParallelPortEpp, AddressAndDataCyclesReachTheUnit) {
  out(lpt::kEppAddress, 0x21);
  out(lpt::kEppData, 0x5A);
  EXPECT_EQ(in(lpt::kEppData), 0x5A);
  EXPECT_EQ(in(lpt::kEppAddress), 0x21);
  const std::vector<std::pair<EppRegister, std::uint8_t>> expected{{EppRegister::Address, 0x21},
                                                                   {EppRegister::Data, 0x5A}};
  EXPECT_EQ(unit.eppWrites, expected);
  EXPECT_EQ(in(lpt::kStatus)&lpt::kStatusTimeout, 0);
}

TEST_F(ParallelPortEpp, WideReadsAreOneCyclePerByte) {
  unit.registers[0x08] = 0x34;
  out(lpt::kEppAddress, 0x08);
  const struct {
    std::uint32_t offset;
    AccessWidth width;
    std::uint32_t value;
    int cycles;
  } cases[] = {
      {lpt::kEppData, AccessWidth::Word, 0x3434, 2},
      {lpt::kEppData + 2, AccessWidth::Word, 0x3434, 2},
      {lpt::kEppData, AccessWidth::Dword, 0x34343434, 4},
  };
  for (const auto& c : cases) {
    const int before = unit.eppReads;
    EXPECT_EQ(bus.ReadPort(port.config().base + c.offset, c.width), c.value);
    EXPECT_EQ(unit.eppReads - before, c.cycles);
  }
}

TEST_F(ParallelPortEpp, UnansweredCycleSetsTheTimeoutBitUntilCleared) {
  unit.answersEpp = false;
  EXPECT_EQ(in(lpt::kEppAddress), 0xFF);
  EXPECT_EQ(in(lpt::kStatus)&lpt::kStatusTimeout, lpt::kStatusTimeout);
  EXPECT_EQ(in(lpt::kStatus)&lpt::kStatusTimeout, lpt::kStatusTimeout) << "reading does not clear it";
  out(lpt::kStatus, lpt::kStatusTimeout);
  EXPECT_EQ(in(lpt::kStatus)&lpt::kStatusTimeout, 0);

  out(lpt::kEppData, 0x01);
  EXPECT_EQ(in(lpt::kStatus)&lpt::kStatusTimeout, lpt::kStatusTimeout) << "writes time out too";
}

TEST_F(ParallelPortEpp, CyclesOverAFaultyCableTimeOut) {
  for (CableFault fault : {CableFault::Unplugged, CableFault::LostHandshake}) {
    port.setFault(fault);
    out(lpt::kStatus, lpt::kStatusTimeout);
    out(lpt::kEppAddress, 0x21);
    EXPECT_EQ(in(lpt::kStatus)&lpt::kStatusTimeout, lpt::kStatusTimeout);
    port.setFault(CableFault::None);
  }
  EXPECT_TRUE(unit.eppWrites.empty());
}

TEST_F(ParallelPortEpp, RegistersAnswerInTheStandardByteAndEppModesOnly) {
  const struct {
    lpt::EcrMode mode;
    bool decoded;
  } cases[] = {{lpt::EcrMode::Spp, true},  {lpt::EcrMode::Byte, true},      {lpt::EcrMode::Epp, true},
               {lpt::EcrMode::Ecp, false}, {lpt::EcrMode::FifoTest, false}, {lpt::EcrMode::Config, false}};
  for (const auto& c : cases) {
    setMode(c.mode);
    const int before = unit.eppReads;
    in(lpt::kEppAddress);
    EXPECT_EQ(unit.eppReads - before, c.decoded ? 1 : 0) << "mode " << static_cast<int>(c.mode);
  }
}

}  // namespace
}  // namespace sim
