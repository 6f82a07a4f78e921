// The PC card's data port read as a string (rep insb), as its driver's
// transfer step takes a block, beside the same card read byte by byte.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "sim/pc_card.h"

namespace sim {
namespace {

constexpr std::uint16_t kStringBase = 0x240, kSingleBase = 0x250;
constexpr std::uint32_t kStringIrq = 10, kSingleIrq = 11;
constexpr std::int64_t kScanTicks = 200;  // divisor 99 of 5 MHz: 20 us
constexpr std::size_t kFifo = 2048;

enum Offset : unsigned { kData = 0, kScanList = 1, kControl = 2, kDivisor = 4, kCommand = 7 };
// 5 MHz pacer, internal clock, threshold interrupt on.
constexpr std::uint8_t kAcquireControl = 0x40 | 0x04 | 0x08;

class PcCardStringReadTest : public ::testing::Test {
 protected:
  PcCardStringReadTest()
      : stringCard(bus, config(kStringBase, kStringIrq)), singleCard(bus, config(kSingleBase, kSingleIrq)) {
    bus.setInterruptSink([this](std::uint32_t line) { ++(line == kStringIrq ? stringPulses : singlePulses); });
  }

  PcCardConfig config(std::uint16_t base, std::uint32_t irq) {
    PcCardConfig c;
    c.base = base;
    c.irq = irq;
    c.fifoSamples = kFifo;
    c.clock = [this] { return now.load(); };
    return c;
  }

  void out(std::uint16_t base, unsigned offset, std::uint8_t value) {
    bus.WritePort(base + offset, AccessWidth::Byte, value);
  }
  void commands(std::uint16_t base, std::initializer_list<std::uint8_t> values) {
    for (std::uint8_t value : values) out(base, kCommand, value);
  }

  // Two inputs (0 and 1: different levels), the threshold at a quarter of
  // the FIFO, started by software, as the driver arms the card.
  void start(std::uint16_t base) {
    commands(base, {0x01, 0x11, 0x21});
    for (std::uint8_t input : {0, 1}) {
      out(base, kScanList, 0);
      out(base, kScanList, input);
    }
    commands(base, {0x41, 0x00, 0x40});
    for (std::uint16_t word : {std::uint16_t{kFifo / 2}, std::uint16_t{3 * kFifo / 2}}) {
      out(base, kData, static_cast<std::uint8_t>(word));
      out(base, kData, static_cast<std::uint8_t>(word >> 8));
    }
    commands(base, {0x01});
    out(base, kControl, kAcquireControl);
    for (unsigned i = 0; i < 3; ++i) out(base, kDivisor + i, i == 0 ? 99 : 0);
    commands(base, {0x81});
  }

  std::atomic<std::int64_t> now{1000};
  Bus bus;
  PcCard stringCard;
  PcCard singleCard;
  std::atomic<int> stringPulses{0}, singlePulses{0};
};

// A block longer than what the FIFO holds: every sample comes in order,
// low byte first, and past the FIFO's end the reads give what single reads
// of an empty FIFO give. The reads answer the threshold interrupt together:
// at most one pulse follows the block, not one per sample.
TEST_F(PcCardStringReadTest, ABlockPastTheFifosEndKeepsEverySampleInOrderAndOwesOnePulseAtMost) {
  start(kStringBase);
  start(kSingleBase);
  constexpr std::uint32_t kScans = 900;  // 1,800 samples, past the threshold
  now += kScans * kScanTicks;
  constexpr std::uint32_t kBytes = 2 * (2 * kScans + 6);

  std::vector<std::uint8_t> single(kBytes);
  for (std::uint8_t& byte : single) {
    byte = static_cast<std::uint8_t>(bus.ReadPort(kSingleBase + kData, AccessWidth::Byte));
  }
  const int pulsesBefore = stringPulses.load();
  std::vector<std::uint8_t> block(kBytes);
  bus.ReadPortBuffer(kStringBase + kData, AccessWidth::Byte, block.data(), kBytes);

  EXPECT_EQ(block, single);
  EXPECT_NE(block[0] | block[1] << 8, block[2] | block[3] << 8) << "the two inputs read alike: order is not checked";
  for (std::uint32_t i = 4 * kScans; i < kBytes; ++i) EXPECT_EQ(block[i], 0xFF) << "byte " << i << " past the FIFO";
  EXPECT_LE(stringPulses.load() - pulsesBefore, 1);
}

}  // namespace
}  // namespace sim
