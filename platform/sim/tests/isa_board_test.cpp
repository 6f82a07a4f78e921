// The Ostrane ISA board on its own bus, driven port by port as its driver
// drives it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>

#include "kernel/clock.h"

#include "fake_host_memory.h"
#include "sim/isa_board.h"

namespace sim::testing {
namespace {

constexpr std::uint16_t kBase = 0x300;
constexpr std::uint32_t kIrq = 5, kDma = 5;
constexpr unsigned kStatus = 11;

class IsaBoardTest : public ::testing::Test {
 protected:
  IsaBoardTest() : memory(1 << 16), board(bus, config()) {
    bus.setPhysicalMemory(&memory);
    bus.setInterruptSink([this](std::uint32_t line) { interrupts.push_back(line); });
  }

  OstraneIsaConfig config() {
    OstraneIsaConfig c;
    c.base = kBase;
    c.irq = kIrq;
    c.dmaChannel = kDma;
    c.fifoSamples = 1024;
    c.dacFifoWords = 256;
    c.clock = [this] { return now.load(); };
    return c;
  }

  std::uint32_t port(unsigned r) { return OstraneIsaBoard::registerPort(kBase, r); }
  std::uint8_t in(unsigned r) { return static_cast<std::uint8_t>(bus.ReadPort(port(r), AccessWidth::Byte)); }
  void out(unsigned r, std::uint8_t value) { bus.WritePort(port(r), AccessWidth::Byte, value); }
  std::uint16_t inWord(unsigned r) { return static_cast<std::uint16_t>(bus.ReadPort(port(r), AccessWidth::Word)); }
  void outWord(unsigned r, std::uint16_t value) { bus.WritePort(port(r), AccessWidth::Word, value); }

  // One channel, 10 MHz time base, counters 2 x 100: a scan every 20 us.
  void armOneChannel(unsigned channel) {
    out(kStatus, 64);
    outWord(26, static_cast<std::uint16_t>(channel << 8));
    out(kStatus, 5);
    out(kStatus, 6);
    out(3, 0x00);
    for (std::uint8_t word : {0xBA, 0x7A, 0xB4, 0x74}) out(15, word);
    out(14, 2);
    out(14, 0);
    out(13, 100);
    out(13, 0);
    out(10, 0x10);
    for (std::uint8_t command : {12, 15, 128}) out(kStatus, command);
  }

  std::atomic<std::int64_t> now{5000};
  Bus bus;
  FakeHostMemory memory;
  OstraneIsaBoard board;
  std::vector<std::uint32_t> interrupts;
};

TEST_F(IsaBoardTest, RegistersSitAtTheirPortsWithTheSixteenBitWrap) {
  const std::pair<unsigned, std::uint16_t> layout[] = {
      {0, 0x300}, {63, 0xFF00}, {64, 0x302}, {127, 0xFF02}, {1, 0x700}};
  for (auto [r, expected] : layout) EXPECT_EQ(OstraneIsaBoard::registerPort(kBase, r), expected) << "register " << r;
  bus.WritePort(0xFF00, AccessWidth::Byte, 0x5A);
  EXPECT_EQ(board.registerValue(63), 0x5A);
  bus.WritePort(0xFF02, AccessWidth::Byte, 0xA5);
  EXPECT_EQ(board.registerValue(127), 0xA5);
  EXPECT_EQ(bus.ReadPort(0xFF02, AccessWidth::Byte), 0xA5u);
  out(40, 0x5A);
  EXPECT_EQ(in(40), 0x5A);

  // The driver's 8254 read-back test on the ports of registers 12 to 15.
  for (auto [reg, value] : {std::pair{15, 26}, {12, 255}, {15, 113}, {13, 2}, {15, 164}, {15, 238}})
    out(reg, static_cast<std::uint8_t>(value));
  in(12);
  in(13);
  EXPECT_EQ(in(14), 0xE4);

  board.setFault(OstraneIsaFault::Absent, true);
  EXPECT_EQ(in(40), 0xFF);
}

TEST_F(IsaBoardTest, SamplesArriveAtTheSelectedTimeBase) {
  board.setInputSignal(2, InputSignal{.kind = InputSignal::Kind::Ramp, .level = 100, .step = 3});
  armOneChannel(2);
  EXPECT_EQ(board.timeBaseHz(), 10'000'000u);
  EXPECT_EQ(board.scanPeriodTicks(), 200);
  now += 200 * 10;
  EXPECT_EQ(in(kStatus) & 0x09, 0x09);
  for (std::uint16_t i = 0; i < 10; ++i) EXPECT_EQ(inWord(0), 100 + 3 * i);
  EXPECT_EQ(in(kStatus) & 0x08, 0);
  out(3, 0x30);  // 100 kHz
  EXPECT_EQ(board.scanPeriodTicks(), 200 * 100);
}

TEST_F(IsaBoardTest, DmaMovesTheFifoIntoTheChannelAndRaisesTheLineAtTheTerminalCount) {
  board.setInputSignal(0, InputSignal{.kind = InputSignal::Kind::Ramp, .level = 7, .step = 1});
  out(30, 2);
  armOneChannel(0);
  now += 200 * 600;
  board.advance();
  EXPECT_EQ(interrupts, std::vector<std::uint32_t>{kIrq});  // half full
  out(9, 0x20 | 0x40);
  out(20, 0x08);
  bus.ProgramSystemDma(kDma, FakeHostMemory::kBase, 500 * 2, false, false);
  EXPECT_EQ(board.samplesMovedByDma(), 500u);
  for (std::uint16_t i = 0; i < 500; ++i) {
    std::uint16_t sample = 0;
    std::memcpy(&sample, memory.bytes.data() + 2 * i, 2);
    ASSERT_EQ(sample, 7 + i);
  }
  EXPECT_EQ(interrupts, (std::vector<std::uint32_t>{kIrq, kIrq}));
  EXPECT_EQ(in(24) & 0x08, 0x08);
  EXPECT_EQ(in(24) & 0x08, 0x00);
  EXPECT_EQ(inWord(0), 507);  // the FIFO goes on where the DMA stopped
}

TEST_F(IsaBoardTest, DacFifoFillsToItsSizeAndPlaysAtThePacerRate) {
  out(9, 0x40);
  out(9, 0x00);
  out(9, 0x40);
  int size = 0, half = -1;
  for (int i = 0; i < 32769; ++i) {
    outWord(22, static_cast<std::uint16_t>(i));
    const std::uint8_t status = in(24);
    if (status & 0x02) half = i;
    if (status & 0x04) {
      size = i + 1;
      break;
    }
  }
  EXPECT_EQ(size, 256);
  EXPECT_EQ(half, 127);
  out(9, 0x00);  // bit 6 low clears it
  EXPECT_TRUE(board.dacFifo().empty());
  out(9, 0x40);
  for (std::uint16_t w : {0x100, 0x200, 0x300}) outWord(22, w);
  out(3, 0x80);  // DAC time base 1 MHz
  out(15, 0x3A);
  out(15, 0x34);
  out(12, 10);
  out(12, 0);
  out(9, 0x40 | 1 << 1);  // mode 1: DAC 0
  EXPECT_EQ(board.dacPeriodTicks(), 100);
  now += 100 * 4;
  EXPECT_EQ(board.dac(0), 0x200);
  outWord(6, 0xFFF0 >> 4);
  EXPECT_EQ(board.dac(1), 0x0FFF);
}

// On the host's clock the board needs no host cycle to interrupt: its FIFO
// reaching half full raises the line at that time, as the hardware does.
TEST(IsaBoardOnTheHostClock, TheHalfFullInterruptComesWhileTheHostLeavesTheBoardAlone) {
  Bus bus;
  std::mutex lock;
  std::condition_variable raised;
  std::optional<std::int64_t> raisedAt;
  bus.setInterruptSink([&](std::uint32_t line) {
    const std::lock_guard guard(lock);
    if (line == kIrq && !raisedAt) raisedAt = kernel::HostTimeTicks();
    raised.notify_all();
  });
  OstraneIsaConfig config;
  config.base = kBase;
  config.irq = kIrq;
  config.dmaChannel.reset();
  config.fifoSamples = 1024;
  OstraneIsaBoard board(bus, config);
  const auto out = [&](unsigned r, std::uint8_t value) {
    bus.WritePort(OstraneIsaBoard::registerPort(kBase, r), AccessWidth::Byte, value);
  };
  // One channel, a scan every 20 us: half of 1,024 samples after 10.24 ms.
  out(30, 2);  // interrupt enabled
  out(kStatus, 64);
  bus.WritePort(OstraneIsaBoard::registerPort(kBase, 26), AccessWidth::Word, 0);
  for (std::uint8_t command : {5, 6}) out(kStatus, command);
  out(3, 0x00);
  for (std::uint8_t word : {0xBA, 0x7A, 0xB4, 0x74}) out(15, word);
  for (auto [r, value] : {std::pair{14, 2}, {14, 0}, {13, 100}, {13, 0}, {10, 0x10}}) {
    out(static_cast<unsigned>(r), static_cast<std::uint8_t>(value));
  }
  const std::int64_t started = kernel::HostTimeTicks();
  for (std::uint8_t command : {12, 15, 128}) out(kStatus, command);

  std::unique_lock guard(lock);
  ASSERT_TRUE(raised.wait_for(guard, std::chrono::seconds(10), [&] { return raisedAt.has_value(); }));
  EXPECT_GE(*raisedAt - started, 512 * 200) << "not before the FIFO was half full";
  guard.unlock();
  EXPECT_EQ(bus.ReadPort(OstraneIsaBoard::registerPort(kBase, kStatus), AccessWidth::Byte) & 0x04, 0x04u)
      << "half full when the line rose";
}

}  // namespace
}  // namespace sim::testing
