// The FPGA behind the link (driven over EPP): pacer by elapsed time, FIFO
// status and overrun, hardware trigger, test ramp and test input, the
// calibration EEPROM's word protocol, the Pxm46 option memory, the flash's
// JEDEC cycles, outputs, ports and counters as scan sources.
#include <gtest/gtest.h>

#include "pelmora2000_fixture.h"

namespace sim::testing {
namespace {

class Pelmora2000Fpga : public PelmoraFixture, public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(dc::vyxProtocol(link_, dc::protocol::kEpp), dc::protocol::kEpp) << logText(); }

  // The calibration EEPROM: phase to register 27, data words to 92.
  void eeprom(std::uint16_t phase, std::uint16_t data) {
    writeWord(27, phase);
    writeWord(92, data);
  }
  std::vector<std::uint16_t> readEeprom(std::uint16_t address, std::size_t n) {
    std::vector<std::uint16_t> words;
    eeprom(4, 3);
    eeprom(6, address);
    for (std::size_t i = 0; i + 1 < n; ++i) {
      writeWord(92, 0);
      words.push_back(readWord(92));
    }
    eeprom(2, 0);
    words.push_back(readWord(92));
    return words;
  }
  void optionCommand(std::uint8_t command) { writeWord(120, command); }
  void optionData(std::uint8_t data) { writeWord(121, data); }
  void flashCycle(std::uint32_t address, std::uint8_t byte) {
    optionCommand(3);
    for (int shift : {0, 8, 16}) optionData(static_cast<std::uint8_t>(address >> shift));
    optionData(byte);
    optionCommand(5);
  }
};

TEST_F(Pelmora2000Fpga, PacerOwesWholeScansByElapsedTimeOnItsFortyEightBitDivisor) {
  startScanning({2, 5}, 1000);
  EXPECT_EQ(unit_.pacerDivisor(), 999u);
  EXPECT_TRUE(unit_.pacerRunning());
  advanceMs(10);
  now_ += 5'000;  // half a period more owes nothing yet
  EXPECT_EQ(unit_.fifoLevel(), 20u);
  EXPECT_EQ(unit_.scansAcquired(), 10u);
  const std::vector<std::uint16_t> samples = readFifo(4);
  EXPECT_EQ(samples, (std::vector<std::uint16_t>{defaultInputLevel(2), defaultInputLevel(5), defaultInputLevel(2),
                                                 defaultInputLevel(5)}));
  writeWord(0, 0x30);  // stop
  advanceMs(100);
  EXPECT_EQ(unit_.fifoLevel(), 16u);
  EXPECT_FALSE(unit_.pacerRunning());
}

TEST_F(Pelmora2000Fpga, FifoStatusHalfFullOverrunAndReset) {
  startScanning({0}, 10);
  advanceMs(25);  // 2,500 samples
  EXPECT_EQ(readWord(122), 0x0C);
  advanceMs(1000);  // far more than the FIFO holds
  EXPECT_EQ(readWord(122) & 0x22, 0x22);
  EXPECT_EQ(unit_.fifoLevel(), unit_.config().fifoSamples);
  writeWord(127, 0x80);
  EXPECT_EQ(readWord(122) & 0x2A, 0);
  unit_.setFault(Pelmora2000Fault::FifoOverrun, true);
  EXPECT_EQ(readWord(122) & 0x22, 0x22);
}

TEST_F(Pelmora2000Fpga, HardwareTriggerHoldsThePacerUntilItFires) {
  startScanning({0}, 1000);
  writeWord(89, 0x11);
  advanceMs(50);
  EXPECT_EQ(unit_.fifoLevel(), 0u);
  EXPECT_EQ(readWord(89) & 0x08, 0);
  unit_.fireHardwareTrigger();
  advanceMs(3);
  EXPECT_EQ(readWord(89) & 0x08, 0x08);
  EXPECT_EQ(unit_.fifoLevel(), 3u);
}

// The analog trigger watches the first scan entry's input at each pacer
// tick: a level fires on the first code beyond the threshold, an edge only
// once the input has been below the hysteresis. The run's first scan is
// the input's next sample.
TEST_F(Pelmora2000Fpga, AnalogTriggerComparesTheFirstEntrysInput) {
  struct Case {
    std::uint16_t control;
    std::uint64_t firesAt;  // tick
    const char* name;
  };
  // A ramp from 0x5000 by 0x100 a scan: codes 0x500, 0x510, ... wrap to 0 at tick 176.
  for (const Case c : {Case{0x03, 0, "level above"}, Case{0x01, 176 + 65, "rising edge"}}) {
    SCOPED_TRACE(c.name);
    unit_.setInputSignal(0, {.kind = InputSignal::Kind::Ramp, .level = 0x5000, .step = 0x100});
    startScanning({0}, 1000);
    writeWord(94, 0x8000 | 0x400);  // threshold code
    writeWord(94, 0x100);           // hysteresis code
    writeWord(89, c.control);
    advanceMs(static_cast<std::int64_t>(c.firesAt));
    EXPECT_EQ(unit_.fifoLevel(), 0u);
    EXPECT_EQ(readWord(89) & 0x08, 0);
    advanceMs(4);
    EXPECT_EQ(readWord(89) & 0x08, 0x08);
    const std::vector<std::uint16_t> samples = readFifo(3);
    EXPECT_EQ(samples.front(), static_cast<std::uint16_t>(0x5000 + 0x100 * (c.firesAt + 1)));
    EXPECT_EQ(samples.back(), static_cast<std::uint16_t>(0x5000 + 0x100 * (c.firesAt + 3)));
    writeWord(0, 0x30);
  }
}

TEST_F(Pelmora2000Fpga, TestRampAndTestInputFeedTheFifo) {
  writeWord(117, 2);
  startScanning({0, 1}, 1000);
  advanceMs(3);
  EXPECT_EQ(readFifo(6), (std::vector<std::uint16_t>{0, 1, 2, 3, 4, 5}));
  writeWord(0, 0x30);
  writeWord(117, 1);
  for (std::uint16_t word : {0x7E57, 0x0119, 0x7E57, 0x0119, 0xA55A, 0x5AA5}) writeWord(119, word);
  writeWord(127, 0x80);
  for (std::uint16_t word : {7, 8, 9}) writeWord(119, word);
  writeWord(119, 0xFFFF);
  writeWord(119, 10);  // test input is off again
  EXPECT_EQ(readFifo(3), (std::vector<std::uint16_t>{7, 8, 9}));
  EXPECT_EQ(unit_.fifoLevel(), 0u);
}

TEST_F(Pelmora2000Fpga, CalibrationEepromReadsTheFactoryTableAndStoresABlock) {
  const std::vector<std::uint16_t> marker = readEeprom(0x800, 2);
  EXPECT_EQ(marker, (std::vector<std::uint16_t>{0xBA98, 0xFEDC}));
  EXPECT_EQ(readEeprom(0xFE0, 2), (std::vector<std::uint16_t>{0xE817, 0x5AC3})) << "board information guard";
  writeWord(92, 0);
  EXPECT_EQ(readWord(16) & 0x08, 0x08) << "busy right after a word";
  EXPECT_EQ(readWord(16) & 0x08, 0);

  eeprom(3, 0x108);  // update mode
  EXPECT_TRUE(unit_.eepromUpdateMode());
  eeprom(1, 6);
  eeprom(5, 2);
  eeprom(7, 0x010);
  for (std::uint16_t i = 1; i < 16; ++i) writeWord(92, static_cast<std::uint16_t>(0x100 + i));
  eeprom(3, 0x110);
  writeWord(92, 0x500);
  EXPECT_EQ(readWord(92) & 1, 1) << "the block is being written";
  int polls = 0;
  do {
    writeWord(92, 0x500);
  } while ((readWord(92) & 1) && ++polls < 10);
  EXPECT_LT(polls, 10);
  eeprom(0, 4);
  eeprom(2, 0x18C);
  EXPECT_FALSE(unit_.eepromUpdateMode());
  EXPECT_EQ(unit_.eepromWord(0x010), 0x101);
  EXPECT_EQ(unit_.eepromWord(0x01F), 0x110);
  EXPECT_EQ(readEeprom(0x01E, 2), (std::vector<std::uint16_t>{0x10F, 0x110}));
}

TEST_F(Pelmora2000Fpga, Pxm46AnswersItsIdAndTakesTheWholeOptionMemory) {
  writeWord(118, 4);
  writeWord(118, 0);
  optionData(1);
  optionCommand(8);
  optionData(0);
  EXPECT_EQ(readWord(121), 0x46);
  optionCommand(9);

  optionData(0xF3);  // enable byte
  optionCommand(8);
  for (std::uint8_t byte : {6, 0xD0, 0x07, 0x00}) optionData(byte);  // limit 2,000
  optionData(4);
  for (std::uint16_t i = 0; i < 3; ++i) {
    optionData(static_cast<std::uint8_t>(0x34 + i));
    optionData(0x12);
  }
  optionCommand(9);
  EXPECT_EQ(unit_.optionEnable(), 0xF3);
  EXPECT_EQ(unit_.optionLimit(), 2000u);
  EXPECT_EQ(unit_.optionSamplesLoaded(), 3u);
  const std::vector<std::uint16_t> memory = unit_.optionMemory();
  ASSERT_EQ(memory.size(), Pelmora2000::kOptionMemorySamples);
  EXPECT_EQ(memory[0], 0x1234);
  EXPECT_EQ(memory[2], 0x1236);
}

TEST_F(Pelmora2000Fpga, WithoutTheOptionTheProbeFindsNothing) {
  Pelmora2000Config config;
  config.pxm46 = false;
  Pelmora2000 bare(config);
  port_.attach(&bare);
  ASSERT_EQ(dc::vyxProtocol(link_, dc::protocol::kEpp), dc::protocol::kEpp);
  optionCommand(8);
  optionData(0);
  EXPECT_NE(readWord(121), 0x46);
  port_.attach(&unit_);
}

TEST_F(Pelmora2000Fpga, FlashTakesJedecProgramAndSectorErase) {
  optionCommand(6);
  flashCycle(0x555, 0xAA);
  flashCycle(0x2AA, 0x55);
  flashCycle(0x555, 0xA0);
  flashCycle(0x12345, 0x80);
  optionCommand(4);
  EXPECT_EQ(readWord(121), 0x80) << "data polling sees the byte at once";
  EXPECT_EQ(unit_.flashByte(0x12345), 0x80);
  flashCycle(0x12346, 0x11);  // no unlock: not programmed
  EXPECT_EQ(unit_.flashByte(0x12346), 0xFF);
  for (auto [address, byte] : {std::pair{0x555u, 0xAA}, {0x2AAu, 0x55}, {0x555u, 0x80}, {0x555u, 0xAA}, {0x2AAu, 0x55},
                               {0x10000u, 0x30}})
    flashCycle(address, static_cast<std::uint8_t>(byte));
  optionCommand(7);
  EXPECT_EQ(unit_.flashByte(0x12345), 0xFF);
}

TEST_F(Pelmora2000Fpga, OutputsPortsAndCountersAreObservableAndScannable) {
  writeWord(29, 0x8123);
  writeWord(29, 0x8124);
  writeWord(22, 0x190);
  writeWord(22, 0x070);
  writeWord(94, 0x8ABC);
  writeWord(94, 0x0123);
  EXPECT_EQ(unit_.dacHistory(1), (std::vector<std::uint16_t>{0x8123, 0x8124}));
  EXPECT_EQ(unit_.referenceDac(true), 0x90);
  EXPECT_EQ(unit_.referenceDac(false), 0x70);
  EXPECT_EQ(unit_.triggerThreshold(), 0xABC);
  EXPECT_EQ(unit_.triggerHysteresis(), 0x123);
  writeWord(24, 0x30);
  writeWord(49, 0x0FF0);
  writeWord(24, 0x32);
  writeWord(49, 0x5555);
  EXPECT_EQ(unit_.portOutput(false, 1), 0x0FF0);
  EXPECT_EQ(unit_.portOutput(true, 1), 0x5555);
  unit_.setPortInput(true, 1, 0x7777);
  EXPECT_EQ(readWord(49), 0x7777);

  // A counter entry: its source register doubled in C's low byte, B bit 0.
  unit_.setCounterInput(2, 4321);
  writeWord(0, 7);
  writeWord(0, 0);
  for (std::uint16_t word : {0, 5, 0x0800 | 2 * 46, 0xC001}) {
    writeWord(1, word & 0xFF);
    writeWord(1, word >> 8);
  }
  writeWord(2, 999);
  writeWord(0, 0x31);
  advanceMs(2);
  EXPECT_EQ(readFifo(2), (std::vector<std::uint16_t>{4321, 4321}));
}

// A scanned counter whose control word asks for counting per scan (bit 2)
// is cleared by each scan's read; otherwise the scans read the running total.
// A process that opens the unit again and again writes its registers
// without end: what the unit records of them keeps only the recent part.
TEST_F(Pelmora2000Fpga, TheRecordsOfWrittenValuesKeepOnlyTheirRecentPart) {
  constexpr std::uint16_t kWrites = 10'000;
  for (std::uint16_t i = 0; i < kWrites; ++i) writeWord(29, static_cast<std::uint16_t>(0x8000 | (i & 0xFFF)));
  const std::uint16_t last = 0x8000 | ((kWrites - 1) & 0xFFF);
  for (const std::vector<std::uint16_t>& record : {unit_.dacHistory(1), unit_.writeHistory(29)}) {
    EXPECT_LT(record.size(), kWrites);
    EXPECT_GE(record.size(), 4096u);
    ASSERT_FALSE(record.empty());
    EXPECT_EQ(record.back(), last);
  }
}

TEST_F(Pelmora2000Fpga, AScannedCounterCountingPerScanIsClearedByEveryScan) {
  const struct {
    std::uint16_t control;
    std::vector<std::uint16_t> expected;
  } cases[] = {{0x191, {10, 20, 30}}, {0x195, {10, 10, 10}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.control);
    writeWord(0, 7);
    writeWord(0, 0);
    for (std::uint16_t word : {0, 5, 0x0800 | 2 * 46, 0xC001}) {
      writeWord(1, word & 0xFF);
      writeWord(1, word >> 8);
    }
    writeWord(40, 0x192);  // counter 2 cleared
    writeWord(40, c.control);
    writeWord(2, 999);  // one scan per millisecond
    writeWord(0, 0x31);
    for (int scan = 0; scan < 3; ++scan) {
      unit_.pulseCounter(2, 10);
      advanceMs(1);
      readWord(44);  // the unit makes the scans it owes
    }
    EXPECT_EQ(readFifo(3), c.expected);
    writeWord(0, 0);
  }
}

TEST_F(Pelmora2000Fpga, CountersCountPulsesWhileGatedAndCarryIntoACascadedPair) {
  constexpr unsigned kControl = 40;
  constexpr unsigned kCounter0 = 44;
  unit_.pulseCounter(1, 4);  // not gated: not counted
  writeWord(kControl, 0x81);  // counter 1 gated
  unit_.pulseCounter(1, 5);
  EXPECT_EQ(readWord(kCounter0 + 1), 5);
  writeWord(kControl, 0x80);  // gate off
  unit_.pulseCounter(1, 3);
  EXPECT_EQ(readWord(kCounter0 + 1), 5);
  writeWord(kControl, 0x82);  // one-time clear
  EXPECT_EQ(readWord(kCounter0 + 1), 0);

  // Pair 0/2 cascaded: counter 2 counts counter 0's wraps.
  writeWord(kControl, 0x51);
  writeWord(kControl, 0x71);
  writeWord(kControl, 0x91);
  unit_.setCounterInput(0, 0xFFFF);
  unit_.pulseCounter(0, 2);
  unit_.pulseCounter(2, 9);  // the high counter's own pin does not count
  EXPECT_EQ(readWord(kCounter0), 1);
  EXPECT_EQ(readWord(kCounter0 + 2), 1);
}

}  // namespace
}  // namespace sim::testing
