// Interrupt lines as the host sees them.
#include <gtest/gtest.h>

#include <vector>

#include "sim/bus.h"

namespace sim {
namespace {

class BusInterrupts : public ::testing::Test {
 protected:
  BusInterrupts() {
    bus.setInterruptSink([this](std::uint32_t line) { delivered.push_back(line); });
  }
  Bus bus;
  std::vector<std::uint32_t> delivered;
};

TEST_F(BusInterrupts, RaisingALineCallsTheConnectedHandlerOncePerEdge) {
  bus.raiseInterrupt(7);
  bus.raiseInterrupt(7);  // still high: no new edge
  EXPECT_TRUE(bus.interruptRaised(7));
  bus.lowerInterrupt(7);
  bus.raiseInterrupt(7);
  bus.pulseInterrupt(11);
  EXPECT_EQ(delivered, (std::vector<std::uint32_t>{7, 7, 11}));
  EXPECT_FALSE(bus.interruptRaised(11));
}

TEST_F(BusInterrupts, LinesOutsideTheControllerAreIgnored) {
  bus.raiseInterrupt(Bus::kInterruptLines);
  EXPECT_TRUE(delivered.empty());
  EXPECT_FALSE(bus.interruptRaised(Bus::kInterruptLines));
}

TEST_F(BusInterrupts, HandlerMayLowerTheLineItWasCalledFor) {
  bus.setInterruptSink([this](std::uint32_t line) {
    delivered.push_back(line);
    bus.lowerInterrupt(line);
  });
  bus.raiseInterrupt(9);
  bus.raiseInterrupt(9);
  EXPECT_EQ(delivered, (std::vector<std::uint32_t>{9, 9}));
}

TEST_F(BusInterrupts, KnowsWhichLinesHaveAServiceRoutine) {
  kernel::Bus& host = bus;
  host.InterruptLineConnected(7, true);
  host.InterruptLineConnected(7, true);
  host.InterruptLineConnected(7, false);
  EXPECT_TRUE(bus.interruptConnected(7));
  host.InterruptLineConnected(7, false);
  host.InterruptLineConnected(7, false);  // one too many: stays at none
  EXPECT_FALSE(bus.interruptConnected(7));
  host.InterruptLineConnected(7, true);
  EXPECT_TRUE(bus.interruptConnected(7));
}

}  // namespace
}  // namespace sim
