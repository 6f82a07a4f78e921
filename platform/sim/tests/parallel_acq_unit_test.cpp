// The older parallel-port units driven through the PC parallel port with
// their drivers' link sequences, for every protocol.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>

#include "older_host_link.h"
#include "sim/parallel_acq_unit.h"
#include "sim/parallel_port.h"

namespace sim::testing {
namespace {

constexpr ParallelPortConfig kLpt{.base = 0x378, .irq = 7, .dmaChannel = 3, .epp = true, .ecp = true};
constexpr unsigned kStatus = 11, kConfiguration = 10, kControl = 30, kEntryLow = 26, kEntryHigh = 27;

class UnitOnPort {
 public:
  explicit UnitOnPort(int protocol, ParallelAcqUnitConfig config = {})
      : unit(withClock(config)), port(bus, kLpt), link(bus, kLpt.base, protocol) {
    bus.setInterruptSink([this](std::uint32_t line) { interrupts.push_back(line); });
    port.attach(&unit);
  }
  ~UnitOnPort() { port.attach(nullptr); }

  // What the acquisition core writes to scan one channel every 24 us:
  // 8254 counters 2 and 1 at 2 and 12 of the 1 MHz base.
  void armOneChannel(std::uint8_t highByte) {
    link.writeRegister(kStatus, 64);
    link.writeRegister(kEntryLow, 0);
    link.writeRegister(kEntryHigh, highByte);
    link.writeRegister(kStatus, 5);
    link.writeRegister(kStatus, 6);
    for (std::uint8_t word : {0xBA, 0x7A, 0xB4, 0x74}) link.writeRegister(15, word);
    link.writeRegister(14, 2);
    link.writeRegister(14, 0);
    link.writeRegister(13, 12);
    link.writeRegister(13, 0);
    link.writeRegister(kConfiguration, 0x10);
    for (std::uint8_t command : {12, 15, 128}) link.writeRegister(kStatus, command);
  }

  std::atomic<std::int64_t> now{1000};
  Bus bus;
  ParallelAcqUnit unit;
  ParallelPort port;
  OlderHostLink link;
  std::vector<std::uint32_t> interrupts;

 private:
  ParallelAcqUnitConfig withClock(ParallelAcqUnitConfig config) {
    config.clock = [this] { return now.load(); };
    return config;
  }
};

class EveryProtocol : public ::testing::TestWithParam<int> {};

TEST_P(EveryProtocol, AttachesAnswersRegistersTheTimerAndTheFifo) {
  const int protocol = GetParam();
  UnitOnPort rig(protocol, ParallelAcqUnitConfig{.fifoSamples = 512});
  ASSERT_TRUE(rig.link.attach());
  EXPECT_NE(rig.unit.link(), UnitLinkMode::Asleep);

  rig.link.writeRegister(40, 0x5A);
  EXPECT_EQ(rig.link.readRegister(40), 0x5A);
  EXPECT_EQ(rig.unit.registerValue(40), 0x5A);

  // The open's link test: counter 2's read-back status is 0xE4.
  for (auto [reg, value] : {std::pair{15, 26}, {12, 255}, {15, 113}, {13, 2}, {15, 164}, {15, 238}})
    rig.link.writeRegister(reg, static_cast<std::uint8_t>(value));
  rig.link.readRegister(12);
  rig.link.readRegister(13);
  EXPECT_EQ(rig.link.readRegister(14), 0xE4);

  rig.unit.setInputSignal(3, InputSignal{.kind = InputSignal::Kind::Ramp, .level = 0x1200, .step = 1});
  rig.armOneChannel(0x03);
  EXPECT_EQ(rig.unit.scanPeriodTicks(), 240);
  rig.now += 240 * 300;  // 300 scans: past half full
  EXPECT_EQ(rig.link.readRegister(kStatus) & 0x0D, 0x0D);
  const std::vector<std::uint16_t> samples = rig.link.readFifo(100);
  ASSERT_EQ(samples.size(), 100u);
  for (std::uint16_t i = 0; i < samples.size(); ++i) EXPECT_EQ(samples[i], 0x1200 + i) << "sample " << i;
  // A single read takes register 0, then register 1: the next sample.
  EXPECT_EQ(rig.link.readRegister(0), 0x64);
  EXPECT_EQ(rig.link.readRegister(1), 0x12);
  EXPECT_EQ(rig.unit.fifoLevel(), 199u);

  rig.link.command(0xDE);
  EXPECT_EQ(rig.unit.lastLinkCommand(), 0xDE);
  rig.link.detach();
  EXPECT_EQ(rig.unit.link(), UnitLinkMode::Asleep);
}

INSTANTIATE_TEST_SUITE_P(Protocols, EveryProtocol, ::testing::Values(1, 2, 3, 4, 5, 6));

TEST(ParallelAcqUnit, IdentificationTellsNibbleFromByteAndAWrongOneFails) {
  for (int protocol : {1, 2}) {
    UnitOnPort rig(protocol);
    ASSERT_TRUE(rig.link.attach());
    EXPECT_EQ(rig.link.readRegister(0) , 0);  // empty FIFO
    EXPECT_EQ(rig.unit.link(), protocol == 1 ? UnitLinkMode::Nibble : UnitLinkMode::Byte);
  }
  for (int protocol : {1, 3, 5}) {
    UnitOnPort rig(protocol);
    rig.unit.setFault(ParallelAcqFault::WrongIdentity, true);
    EXPECT_FALSE(rig.link.attach()) << "protocol " << protocol;
  }
  UnitOnPort unplugged(2);
  unplugged.unit.setFault(ParallelAcqFault::Unplugged, true);
  EXPECT_FALSE(unplugged.link.attach());
}

// The open's FIFO measurement: fill past half full, halt, drain below the
// mark, then count the reads that empty the FIFO.
TEST(ParallelAcqUnit, HalfFullMeasurementCountsHalfTheFifo) {
  UnitOnPort rig(3, ParallelAcqUnitConfig{.fifoSamples = 2048});
  ASSERT_TRUE(rig.link.attach());
  rig.armOneChannel(0x00);
  rig.now += 240 * 1500;
  ASSERT_TRUE(rig.link.readRegister(kStatus) & 0x04);
  for (std::uint8_t command : {4, 18, 7}) rig.link.writeRegister(kStatus, command);
  EXPECT_EQ(rig.link.readRegister(kStatus) & 0x01, 0);
  int drained = 0;
  while ((rig.link.readRegister(kStatus) & 0x04) && drained < 50000) {
    rig.link.readRegister(0);
    rig.link.readRegister(1);
    ++drained;
  }
  int count = 0;
  bool more = true;
  while (more && count <= 50000) {
    more = rig.link.readRegister(kStatus) & 0x08;
    rig.link.readRegister(0);
    rig.link.readRegister(1);
    ++count;
  }
  EXPECT_EQ(count, 1024);
}

TEST(ParallelAcqUnit, OverrunLatchesAndHalfFullPulsesTheInterrupt) {
  UnitOnPort rig(2, ParallelAcqUnitConfig{.fifoSamples = 64});
  ASSERT_TRUE(rig.link.attach());
  rig.link.writeRegister(kControl, 2);               // the unit's interrupt on
  rig.bus.WritePort(kLpt.base + 2, AccessWidth::Byte, 0x14);  // the port's interrupt on
  rig.armOneChannel(0x00);
  rig.now += 240 * 40;
  rig.unit.advance();  // the FIFO crosses half full between host cycles
  EXPECT_EQ(rig.interrupts, std::vector<std::uint32_t>{7});
  rig.now += 240 * 100;
  EXPECT_EQ(rig.link.readRegister(kStatus) & 0x02, 0x02);
  EXPECT_EQ(rig.link.readRegister(31) & 0x02, 0x02);
  EXPECT_EQ(rig.link.readRegister(31) & 0x02, 0x00);  // read clears the latch
  rig.link.writeRegister(kStatus, 32);                // disarm
  EXPECT_EQ(rig.link.readRegister(kStatus), 0x00);
  rig.unit.setFault(ParallelAcqFault::FifoOverrun, true);
  EXPECT_EQ(rig.link.readRegister(kStatus) & 0x02, 0x02);
}

// The Pelmora200 and 216 (types 3, 4) take a 12-bit code from the low bits,
// the Pelmora100, 112 and 120 (types 0-2) the top 12 bits of a 16-bit count.
TEST(ParallelAcqUnit, DacsTakeTwelveBitsLowByteFirstWhereTheModelWiresThem) {
  const struct {
    std::uint32_t deviceType;
    std::uint16_t dac0, dac1;  // after 0x0FFF and 0x1234
  } cases[] = {{3, 0x0FFF, 0x0234}, {4, 0x0FFF, 0x0234}, {0, 0x00FF, 0x0123}, {1, 0x00FF, 0x0123},
               {2, 0x00FF, 0x0123}};
  for (const auto& c : cases) {
    ParallelAcqUnitConfig config;
    config.deviceType = c.deviceType;
    UnitOnPort rig(4, config);
    ASSERT_TRUE(rig.link.attach());
    rig.link.writeRegister(4, 0xFF);
    rig.link.writeRegister(5, 0x0F);
    rig.link.writeRegister(6, 0x34);
    rig.link.writeRegister(7, 0x12);
    EXPECT_EQ(rig.unit.dac(0), c.dac0) << "type " << c.deviceType;
    EXPECT_EQ(rig.unit.dac(1), c.dac1) << "type " << c.deviceType;
  }
  UnitOnPort rig(4);
  ASSERT_TRUE(rig.link.attach());
  rig.link.writeRegister(28, 0x34);
  rig.link.writeRegister(28, 0x92);
  rig.unit.pulseCounter(2);
  EXPECT_EQ(rig.link.readRegister(28), 0x36);
  EXPECT_EQ(rig.link.readRegister(28), 0x92);
}

TEST(ParallelAcqUnit, KelthornFrontEnd) {
  ParallelAcqUnitConfig config{.family = ParallelAcqFamily::Kelthorn, .coldJunctionCelsius = -50.0};
  config.thermocoupleCelsius[2] = 100.0;
  ParallelAcqUnit unit(config);
  EXPECT_EQ(unit.reading(ParallelAcqUnit::kColdJunctionChannel, 0), 0);
  unit.setColdJunction(50.0);
  EXPECT_EQ(unit.reading(ParallelAcqUnit::kColdJunctionChannel, 0), 65535);
  unit.setColdJunction(0.0);
  EXPECT_EQ(unit.reading(ParallelAcqUnit::kShortedChannel, 11), 0);
  // Type J at 100 degC against a 0 degC junction: 5.269 mV, x200 over +-5 V.
  EXPECT_NEAR(static_cast<std::int16_t>(unit.reading(2, 11)), std::lround(5.269e-3 * 200 / 5 * 32768), 3);
  EXPECT_EQ(unit.reading(9, 0), defaultInputLevel(9));

  // Kelthorn scan words: channel 17 (bit 4 in the high byte), gain 11.
  UnitOnPort rig(2, config);
  ASSERT_TRUE(rig.link.attach());
  rig.link.writeRegister(kStatus, 64);
  rig.link.writeRegister(kEntryLow, 0x01 | 2 << 4);
  rig.link.writeRegister(kEntryHigh, 0x01 | 3 << 4);
  EXPECT_EQ(rig.unit.scanChannels(), std::vector<unsigned>{17});
  EXPECT_EQ(rig.unit.scanGains(), std::vector<unsigned>{11});
}

}  // namespace
}  // namespace sim::testing
