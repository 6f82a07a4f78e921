// The standard registers through the cable, and the cable's faults.
#include "port_fixture.h"

namespace sim {
namespace {

using testing::PortFixture;

class ParallelPortSpp : public PortFixture {};

TEST_F(ParallelPortSpp, DataAndControlReachTheUnitAndItsLinesComeBack) {
  out(lpt::kControl, 0x04);
  out(lpt::kData, 0xA5);
  EXPECT_EQ(unit.dataSeen.back(), 0xA5);
  EXPECT_EQ(unit.controlSeen.back(), 0x04);
  EXPECT_EQ(in(lpt::kData), 0xA5) << "the latch, lines driven by the host";
  EXPECT_EQ(in(lpt::kStatus), 0xA0 | 0x06) << "unit's status bits, unwired bits 1-2 high";
  EXPECT_EQ(in(lpt::kControl), 0xC0 | 0x05) << "unit pulls the control lines";
  out(lpt::kControl, 0x1D);
  EXPECT_EQ(unit.controlSeen.back(), 0x0D) << "interrupt enable is not a line";
}

TEST_F(ParallelPortSpp, EveryControlWriteReachesTheUnit) {
  const std::size_t before = unit.controlSeen.size();
  out(lpt::kControl, 0x04);
  out(lpt::kControl, 0x04);
  EXPECT_EQ(unit.controlSeen.size(), before + 2);
}

TEST_F(ParallelPortSpp, ByteModeTurnsTheDataLinesRound) {
  out(lpt::kData, 0xA5);
  setMode(lpt::EcrMode::Byte);
  out(lpt::kControl, 0x24);
  EXPECT_EQ(unit.controlSeen.back(), 0x24);
  EXPECT_EQ(in(lpt::kData), 0x5A) << "the unit drives the complement";
  out(lpt::kData, 0x11);
  EXPECT_EQ(unit.dataSeen.back(), 0xA5) << "latched, not driven, while reversed";
  out(lpt::kControl, 0x04);
  EXPECT_EQ(unit.dataSeen.back(), 0x11) << "driven once the lines turn forward";
}

TEST_F(ParallelPortSpp, StandardModeOfAnEcpPortIgnoresTheDirectionBit) {
  out(lpt::kData, 0xA5);
  out(lpt::kControl, 0x24);
  EXPECT_EQ(in(lpt::kData), 0xA5);
  EXPECT_EQ(unit.controlSeen.back() & lpt::kControlReverse, 0);
}

TEST_F(ParallelPortSpp, AcknowledgePulseInterruptsOnlyWhenEnabled) {
  out(lpt::kControl, 0x04);
  unit.port->pulseAck();
  EXPECT_TRUE(interrupts.empty());
  out(lpt::kControl, 0x14);
  unit.port->pulseAck();
  EXPECT_EQ(interrupts, std::vector<std::uint32_t>{7});
}

// A held request goes out once, when the host turns the interrupt on.
TEST_F(ParallelPortSpp, AHeldRequestWaitsForTheInterruptEnable) {
  out(lpt::kControl, 0x04);
  unit.port->requestAck();
  EXPECT_TRUE(interrupts.empty());
  out(lpt::kControl, 0x14);
  EXPECT_EQ(interrupts, std::vector<std::uint32_t>{7});
  out(lpt::kControl, 0x04);
  out(lpt::kControl, 0x14);
  EXPECT_EQ(interrupts.size(), 1u) << "passed on once";
  unit.port->requestAck();
  EXPECT_EQ(interrupts, (std::vector<std::uint32_t>{7, 7})) << "enabled: at once";
}

TEST_F(ParallelPortSpp, UnpluggedCableFloatsAndReachesNothing) {
  port.setFault(CableFault::Unplugged);
  const std::size_t seen = unit.dataSeen.size();
  out(lpt::kData, 0x33);
  EXPECT_EQ(unit.dataSeen.size(), seen);
  EXPECT_EQ(in(lpt::kStatus), 0x7E);
  setMode(lpt::EcrMode::Byte);
  out(lpt::kControl, 0x24);
  EXPECT_EQ(in(lpt::kData), 0xFF);

  port.setFault(CableFault::None);
  EXPECT_EQ(unit.dataSeen.back(), 0x33) << "plugged back in, the unit sees the lines as they are";
  EXPECT_EQ(unit.controlSeen.back(), 0x24);
}

TEST_F(ParallelPortSpp, LostHandshakeFreezesTheStatusLines) {
  out(lpt::kData, 0x88);
  const std::uint8_t before = in(lpt::kStatus);
  port.setFault(CableFault::LostHandshake);
  out(lpt::kData, 0x40);
  EXPECT_EQ(unit.dataSeen.back(), 0x88);
  EXPECT_EQ(in(lpt::kStatus), before);
}

TEST(ParallelPortWithoutExtras, DecodesOnlyTheStandardRegisters) {
  Bus bus;
  testing::LoopbackUnit unit;
  ParallelPort port(bus, {.base = 0x3BC, .irq = 0, .dmaChannel = {}, .epp = false, .ecp = false});
  port.attach(&unit);
  EXPECT_EQ(port.span(), 4u);
  EXPECT_EQ(bus.ReadPort(0x3BC + lpt::kEppAddress, AccessWidth::Byte), 0xFFu);
  EXPECT_EQ(unit.eppReads, 0);
  EXPECT_EQ(bus.ReadPort(0x3BC + lpt::kEcr, AccessWidth::Byte), 0xFFu);
  // Without an ECR the direction bit always works.
  bus.WritePort(0x3BC, AccessWidth::Byte, 0x0F);
  bus.WritePort(0x3BC + lpt::kControl, AccessWidth::Byte, 0x24);
  EXPECT_EQ(bus.ReadPort(0x3BC, AccessWidth::Byte), 0xF0u);
  port.attach(nullptr);
}

TEST(ParallelPortClaims, TwoPortsCannotShareRegisters) {
  Bus bus;
  ParallelPort first(bus, {});
  EXPECT_THROW(ParallelPort second(bus, {.base = 0x37C, .irq = 5, .dmaChannel = {}, .epp = true, .ecp = true}),
               BusError);
}

}  // namespace
}  // namespace sim
