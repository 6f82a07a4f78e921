// ISA DMA channels and bus-master access to host memory.
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "fake_host_memory.h"
#include "sim/bus.h"

namespace sim {
namespace {

using testing::FakeHostMemory;

class BusDma : public ::testing::Test {
 protected:
  BusDma() : memory(64) { bus.setPhysicalMemory(&memory); }
  Bus bus;
  FakeHostMemory memory;
};

std::vector<std::uint8_t> counting(std::size_t size, std::uint8_t first) {
  std::vector<std::uint8_t> bytes(size);
  std::iota(bytes.begin(), bytes.end(), first);
  return bytes;
}

TEST_F(BusDma, DeviceFillsTheProgrammedBufferUpToTheTerminalCount) {
  bus.ProgramSystemDma(5, FakeHostMemory::kBase + 16, 8, false, false);
  EXPECT_EQ(bus.SystemDmaResidue(5), 8u);
  EXPECT_EQ(bus.dmaToMemory(5, counting(5, 1)), 5u);
  EXPECT_EQ(bus.SystemDmaResidue(5), 3u);
  EXPECT_FALSE(bus.dmaTerminalCount(5));
  EXPECT_EQ(bus.dmaToMemory(5, counting(5, 6)), 3u);
  EXPECT_TRUE(bus.dmaTerminalCount(5));
  EXPECT_EQ(bus.SystemDmaResidue(5), 0u);
  EXPECT_EQ(bus.dmaToMemory(5, counting(1, 99)), 0u) << "idle after the terminal count";
  EXPECT_EQ(std::vector<std::uint8_t>(memory.bytes.begin() + 16, memory.bytes.begin() + 24), counting(8, 1));
}

TEST_F(BusDma, AutoInitialisingChannelStartsItsBufferOver) {
  bus.ProgramSystemDma(1, FakeHostMemory::kBase, 4, false, true);
  EXPECT_EQ(bus.dmaToMemory(1, counting(6, 10)), 6u);
  EXPECT_TRUE(bus.dmaTerminalCount(1));
  EXPECT_EQ(bus.SystemDmaResidue(1), 2u);
  EXPECT_EQ(std::vector<std::uint8_t>(memory.bytes.begin(), memory.bytes.begin() + 4),
            (std::vector<std::uint8_t>{14, 15, 12, 13}));
}

TEST_F(BusDma, DeviceReadsFromMemoryOnlyOnAChannelProgrammedThatWay) {
  memory.bytes[0] = 0x42;
  std::vector<std::uint8_t> out(2);
  bus.ProgramSystemDma(3, FakeHostMemory::kBase, 2, false, false);
  EXPECT_EQ(bus.dmaFromMemory(3, out), 0u);
  bus.ProgramSystemDma(3, FakeHostMemory::kBase, 2, true, false);
  EXPECT_EQ(bus.dmaFromMemory(3, out), 2u);
  EXPECT_EQ(out[0], 0x42);
}

TEST_F(BusDma, ReleasedChannelStopsButKeepsItsResidue) {
  bus.ProgramSystemDma(5, FakeHostMemory::kBase, 8, false, false);
  EXPECT_EQ(bus.dmaToMemory(5, counting(3, 0)), 3u);
  bus.ReleaseSystemDma(5);
  EXPECT_EQ(bus.dmaToMemory(5, counting(3, 0)), 0u);
  EXPECT_EQ(bus.SystemDmaResidue(5), 5u);
  EXPECT_EQ(bus.SystemDmaResidue(4), 0u) << "never programmed";
}

TEST_F(BusDma, ListenerHearsTheHostProgramTheChannel) {
  std::vector<std::uint32_t> heard;
  bus.setDmaListener(6, [&](std::uint32_t channel) { heard.push_back(channel); });
  bus.ProgramSystemDma(6, FakeHostMemory::kBase, 4, false, false);
  bus.ProgramSystemDma(2, FakeHostMemory::kBase, 4, false, false);
  EXPECT_EQ(heard, std::vector<std::uint32_t>{6});
}

TEST_F(BusDma, TransferIntoMemoryTheHostDidNotHandOutMovesNothing) {
  bus.ProgramSystemDma(5, FakeHostMemory::kBase + 60, 8, false, false);
  EXPECT_EQ(bus.dmaToMemory(5, counting(8, 0)), 0u);
  std::vector<std::uint8_t> out(4);
  EXPECT_FALSE(bus.readHostMemory(0x1000, out));
  EXPECT_TRUE(bus.readHostMemory(FakeHostMemory::kBase + 60, out));
  EXPECT_FALSE(bus.writeHostMemory(FakeHostMemory::kBase + 61, out));
}

}  // namespace
}  // namespace sim
