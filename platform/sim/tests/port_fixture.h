// A parallel port on its own bus, with register helpers named as a driver
// names them.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "loopback_unit.h"
#include "sim/bus.h"
#include "sim/parallel_port.h"

namespace sim::testing {

class PortFixture : public ::testing::Test {
 protected:
  static constexpr ParallelPortConfig kLpt1{.base = 0x378, .irq = 7, .dmaChannel = 3, .epp = true, .ecp = true};

  explicit PortFixture(const ParallelPortConfig& config = kLpt1) : port(bus, config) {
    bus.setInterruptSink([this](std::uint32_t line) { interrupts.push_back(line); });
    port.attach(&unit);
  }
  ~PortFixture() override { port.attach(nullptr); }

  std::uint8_t in(std::uint32_t offset) {
    return static_cast<std::uint8_t>(bus.ReadPort(port.config().base + offset, AccessWidth::Byte));
  }
  void out(std::uint32_t offset, std::uint8_t value) {
    bus.WritePort(port.config().base + offset, AccessWidth::Byte, value);
  }
  void setMode(lpt::EcrMode mode) { out(lpt::kEcr, lpt::ecrModeBits(mode) | 0x14); }

  Bus bus;
  LoopbackUnit unit;
  ParallelPort port;
  std::vector<std::uint32_t> interrupts;
};

}  // namespace sim::testing
