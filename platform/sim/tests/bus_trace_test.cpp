// The access trace tests read back.
#include <gtest/gtest.h>

#include <vector>

#include "fake_host_memory.h"
#include "sim/bus.h"

namespace sim {
namespace {

class Latch : public BytePortHandler {
 protected:
  std::uint8_t readByte(std::uint32_t) override { return value_; }
  void writeByte(std::uint32_t, std::uint8_t value) override { value_ = value; }

 private:
  std::uint8_t value_ = 0;
};

TEST(BusTrace, RecordsNothingUntilEnabled) {
  Bus bus;
  bus.setInterruptSink([](std::uint32_t) {});
  bus.WritePort(0x80, AccessWidth::Byte, 1);
  bus.raiseInterrupt(5);
  EXPECT_FALSE(bus.tracing());
  EXPECT_TRUE(bus.trace().empty());
}

TEST(BusTrace, RecordsEachAccessWithKindAddressWidthAndValue) {
  Bus bus;
  Latch latch;
  testing::FakeHostMemory memory(64);
  bus.setPhysicalMemory(&memory);
  bus.setInterruptSink([](std::uint32_t) {});
  Claim claim = bus.claimPorts(0x378, 4, latch, "latch");
  bus.setTracing(true);

  bus.WritePort(0x378, AccessWidth::Byte, 0x1A5);  // wider than a byte: cut to it
  bus.ReadPort(0x378, AccessWidth::Word);
  bus.ReadMemory(0xD0000, AccessWidth::Dword);
  bus.raiseInterrupt(7);
  bus.lowerInterrupt(7);
  const std::uint8_t bytes[] = {1, 2, 3, 4, 5};
  ASSERT_TRUE(bus.writeHostMemory(testing::FakeHostMemory::kBase + 8, bytes));
  std::uint32_t buffer = 0;
  bus.ReadPciConfig(0, 3, 0, &buffer, 4);

  const std::vector<Access> expected{
      {AccessKind::PortWrite, 0x378, 1, 0xA5},
      {AccessKind::PortRead, 0x378, 2, 0xA5A5},
      {AccessKind::MemoryRead, 0xD0000, 4, 0xFFFFFFFF},
      {AccessKind::InterruptRaise, 7, 0, 1},
      {AccessKind::InterruptLower, 7, 0, 0},
      {AccessKind::HostMemoryWrite, testing::FakeHostMemory::kBase + 8, 5, 0x04030201},
      {AccessKind::PciConfigRead, 3 << 8, 2, 0xFFFF},
  };
  EXPECT_EQ(bus.trace(), expected);

  bus.clearTrace();
  EXPECT_TRUE(bus.trace().empty());
  bus.setTracing(false);
  bus.ReadPort(0x378, AccessWidth::Byte);
  EXPECT_TRUE(bus.trace().empty());
}

// The action asked before a port write runs once, on the first write of
// its byte to its port, before that write reaches the device.
TEST(BusTrace, AnActionBeforeAPortWriteRunsOnceAtItsByte) {
  Bus bus;
  Latch latch;
  Claim claim = bus.claimPorts(0x378, 4, latch, "latch");
  std::vector<std::uint32_t> seen;
  bus.beforePortWrite(0x378, 0x80, [&] { seen.push_back(bus.ReadPort(0x378, AccessWidth::Byte)); });
  bus.WritePort(0x379, AccessWidth::Byte, 0x80);
  bus.WritePort(0x378, AccessWidth::Byte, 0x81);
  EXPECT_TRUE(seen.empty()) << "another port or another byte";
  bus.WritePort(0x378, AccessWidth::Byte, 0x80);
  bus.WritePort(0x378, AccessWidth::Byte, 0x80);
  EXPECT_EQ(seen, std::vector<std::uint32_t>{0x81}) << "once, before the write";
  EXPECT_EQ(bus.ReadPort(0x378, AccessWidth::Byte), 0x80u);
}

TEST(BusTrace, PrintsReadably) {
  EXPECT_EQ(toString(Access{AccessKind::PortWrite, 0x37A, 1, 0x04}), "PortWrite 0x37a/1 = 0x4");
}

}  // namespace
}  // namespace sim
