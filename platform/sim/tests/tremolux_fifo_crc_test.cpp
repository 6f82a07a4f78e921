// The sample FIFO's memory-cell cycle: with the flush bit and the command
// flag, every word written passes the CRC register and none is kept; the
// CRC selects then answer what the driver's memory-cell test expects of a
// sound FIFO after 11 x size words of its test pattern.
#include <gtest/gtest.h>

#include "tremolux/sample_fifo.h"

namespace sim::tremolux {
namespace {

constexpr std::uint16_t kPattern[] = {0, 0xFFFF, 0x00FF, 0xFF00, 0x0F0F, 0xF0F0, 0x3333, 0xCCCC, 0x5555, 0xAAAA, 0x9999};

void command(SampleFifo& fifo, std::uint16_t word) {
  fifo.write(word);
  fifo.strobe();
}

std::uint32_t crcAfterCellCycle(unsigned sizeCode) {
  SampleFifo fifo({.type = 2, .sizeCode = sizeCode});
  command(fifo, 0x2008);
  const std::uint64_t words = 11ull * (std::uint64_t{sizeCode} << 23);
  for (std::uint64_t k = 0; k < words; ++k) fifo.write(kPattern[k % 11]);
  EXPECT_EQ(fifo.level(), 0u) << "the cycle keeps no word";
  command(fifo, 0x4060);
  const std::uint16_t low = fifo.take().value_or(0);
  command(fifo, 0x4070);
  const std::uint16_t high = fifo.take().value_or(0);
  return std::uint32_t{high} << 16 | low;
}

// The smallest type-2 FIFO (8 Mi words): 88 Mi words pass the register.
TEST(FifoCellCrc, PatternCycleGivesTheSoundFifosCrc) { EXPECT_EQ(crcAfterCellCycle(1), 0x0BD9C402u); }

}  // namespace
}  // namespace sim::tremolux
