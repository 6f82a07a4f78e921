// The Ostrane/2000 board's DACs, digital ports, output engine and
// calibration EEPROM, through the FPGA's registers.
#include <gtest/gtest.h>

#include "ostrane2000_fixture.h"

namespace sim::testing {
namespace {

// Exercises the converters, digital ports, output engine and calibration EEPROM by register
// access, then compares the result with the board object's own view. The EEPROM helpers build on
// one another: phase() sets the control value, data() sends a word and waits, readData() takes a
// word and waits, and readWords() and writeBlock() string these into whole transfers. The waits
// matter because a word sent while the interface is busy is lost. Busy bits clear by status reads,
// not by elapsed time, so the converter tests need no clock movement; the output engine test does.
class IoTest : public LoadedBoardFixture {
 protected:
  void phase(std::uint16_t value) { setFpga(reg::kCalEepromControl, value); }
  void data(std::uint16_t value) {
    setFpga(reg::kCalEepromData, value);
    settle();
  }
  std::uint16_t readData() {
    const std::uint16_t value = fpga(reg::kCalEepromData);
    settle();
    return value;
  }

  // The EEPROM word protocol as the driver speaks it.
  std::vector<std::uint16_t> readWords(std::uint16_t address, std::size_t count) {
    // The last word is taken under phase 2 instead of 6, so a count of 16 means 15 turns of the
    // loop and one final read. A count of 0 would still return one word.
    std::vector<std::uint16_t> words;
    phase(4), data(reg::kEepromReadCommand);
    phase(6), data(address);
    // Each word read is preceded by sending a dummy 0, which the protocol needs to move the next
    // word in.
    for (std::size_t i = 0; i + 1 < count; ++i) data(0), words.push_back(readData());
    phase(2), data(0), words.push_back(readData());
    return words;
  }
  // Writes one block in update mode `mode` (0x100 factory, 0x108 user);
  // returns the status reads until two in a row read not busy (at most
  // `polls`), or nullopt when it never settled.
  std::optional<int> writeBlock(std::uint16_t address, const std::vector<std::uint16_t>& words,
                                std::uint16_t mode = 0x108, int polls = 20) {
    // Mode 0 skips opening update mode, which lets a test try a write without it.
    if (mode != 0) phase(3), data(mode);
    phase(1), data(reg::kEepromWriteEnable);
    phase(5), data(reg::kEepromWriteCommand);
    phase(7), data(address);
    for (std::size_t i = 0; i + 1 < words.size(); ++i) data(words[i]);
    // The final word goes out under phase 3, and so `words` must not be empty. The status polling
    // below sends its commands under this same phase.
    phase(3), data(words.back());
    std::optional<int> settled;
    for (int poll = 1, idle = 0; poll <= polls && !settled; ++poll) {
      data(reg::kEepromStatusCommand);
      // A busy read sets the run of idle reads back to 0. A part that is never busy settles at
      // poll 2; one busy for three polls settles at poll 5.
      idle = (readData() & reg::kEepromBusy) != 0 ? 0 : idle + 1;
      if (idle == 2) settled = poll;
    }
    // Sent even when the part never settled, so that update mode is closed again before the next
    // transfer.
    phase(0), data(reg::kEepromWriteDisable);
    phase(2), data(0x18C);
    return settled;
  }
};

TEST_F(IoTest, DacWritesAreVisibleWithTheirHistory) {
  // Bit 8 of a reference DAC word picks which of the two is set and the low byte is its value:
  // 0x190 sets one to 0x90, 0x070 the other to 0x70. Bit 15 of a trigger DAC word picks the
  // threshold over the hysteresis.
  for (auto [offset, value] : std::initializer_list<std::pair<std::uint32_t, std::uint16_t>>{
           {reg::kDac0 + 2 * 1, 0x0123},
           {reg::kDac0 + 2 * 1, 0x0FED},
           {reg::kDac0 + 2 * 3, 0x0800},
           {reg::kRefDac, 0x190},
           {reg::kRefDac, 0x070},
           {reg::kTrigDac, 0x8000 | 0xABC}}) {
    setFpga(offset, value);
    // Without this wait the second write to DAC 1 would be lost and its history would hold one
    // value.
    ASSERT_TRUE(settle());
  }
  EXPECT_EQ(board->dac(1), 0x0FED);
  EXPECT_EQ(board->dacHistory(1), (std::vector<std::uint16_t>{0x0123, 0x0FED}));
  EXPECT_EQ(board->dac(3), 0x0800);
  EXPECT_TRUE(board->dacHistory(0).empty());
  EXPECT_EQ(board->referenceDac(true), 0x90);
  EXPECT_EQ(board->referenceDac(false), 0x70);
  EXPECT_EQ(board->triggerThreshold(), 0xABC);
  EXPECT_EQ(fpga(reg::kDacStatus) & 0xFE, 0) << "no busy bit left set";
}

TEST_F(IoTest, ConvertersAreBusyForTwoStatusReadsAndLoseWritesMeanwhile) {
  struct Case {
    const char* what;
    std::uint32_t offset;
    std::uint16_t first, second, busy;
  };
  const Case cases[] = {
      {"DAC 2", reg::kDac0 + 4, 0x0111, 0x0222, static_cast<std::uint16_t>(reg::kDacStatusDacBusy0 << 2)},
      {"reference DAC", reg::kRefDac, 0x190, 0x170, reg::kDacStatusRefBusy},
      {"trigger DAC", reg::kTrigDac, 0x0123, 0x8456, reg::kDacStatusTrigDacBusy},
  };
  for (const Case& c : cases) {
    setFpga(c.offset, c.first);
    setFpga(c.offset, c.second);  // too soon: lost
    // The first two status reads show the busy bit and the third shows it clear, so these reads
    // count and must not be added to or reordered.
    EXPECT_EQ(fpga(reg::kDacStatus) & 0xFE, c.busy) << c.what;
    EXPECT_EQ(fpga(reg::kDacStatus) & 0xFE, c.busy) << c.what;
    EXPECT_EQ(fpga(reg::kDacStatus) & 0xFE, 0) << c.what;
  }
  EXPECT_EQ(board->dacHistory(2), std::vector<std::uint16_t>{0x0111});
  EXPECT_EQ(board->referenceDac(true), 0x90);
  EXPECT_EQ(board->referenceDac(false), 0);
  EXPECT_EQ(board->triggerHysteresis(), 0x123);
  EXPECT_EQ(board->triggerThreshold(), 0);

  // The converter is idle when the fault is set, so 0x0333 is still taken; busy then never clears,
  // settle() gives up after 100 polls, and 0x0444 is lost.
  board->setFault(Ostrane2000Fault::BusyStuck, true);
  setFpga(reg::kDac0, 0x0333);
  EXPECT_FALSE(settle());
  setFpga(reg::kDac0, 0x0444);
  EXPECT_EQ(board->dac(0), 0x0333);
}

TEST_F(IoTest, PortsReadBackPerBankAndFollowOutsideInputs) {
  setFpga(reg::kDioControl, reg::kDioBoardBank);
  setFpga(reg::kPort0 + 2 * 2, 0x0055);
  setFpga(reg::kDioControl, reg::kDioExpansionBank);
  setFpga(reg::kPort0 + 2 * 2, 0x00AA);
  EXPECT_EQ(fpga(reg::kPort0 + 2 * 2), 0x00AA);
  setFpga(reg::kDioControl, reg::kDioBoardBank);
  EXPECT_EQ(fpga(reg::kPort0 + 2 * 2), 0x0055);
  // An outside input replaces what the port reads back but leaves the output latch at 0x0055. The
  // first argument, false, means the board bank.
  board->setPortInput(false, 2, 0x00C3);
  EXPECT_EQ(fpga(reg::kPort0 + 2 * 2), 0x00C3);
  EXPECT_EQ(board->portOutput(false, 2), 0x0055);

  setFpga(reg::kDioControl, reg::kDioHsioOutput);
  setFpga(reg::kHsioPort, 0xBEEF);
  EXPECT_TRUE(board->highSpeedIsOutput());
  EXPECT_EQ(fpga(reg::kHsioPort), 0xBEEF);
  board->setCounterInput(2, 777);
  EXPECT_EQ(fpga(reg::kCounter0 + 4), 777);
}

TEST_F(IoTest, OutputEngineStreamsARingToTheDacsAtThePacerRate) {
  constexpr PhysicalAddress kTable = kHost;
  constexpr PhysicalAddress kRing = kHost + 0x1000;
  for (std::uint16_t i = 0; i < 8; ++i)  // pairs for DAC 0 and DAC 1
    memory.bytes[0x1000 + 2 * i] = static_cast<std::uint8_t>(i), memory.bytes[0x1000 + 2 * i + 1] = 0;
  // One 16-byte descriptor linking to itself: eight samples, or four updates of two DACs.
  const std::uint32_t chain = buildChain(kTable, kRing, 1, 16, reg::kDacFifo, 0, true);
  setFpga(reg::kDacControl, reg::kDacReset);
  setFpga(reg::kDacControl, 0x21);
  setFpga(reg::kDacControl, 0x31);
  setFpga(reg::kDacPacer, 0);  // 10 us
  const std::uint32_t dma = reg::kDmaChannelBase[0];
  setBridge(dma + reg::kDmaMode, 0x21AC1);
  setBridge(dma + reg::kDmaDescriptorPointer, chain);
  setBridge(reg::kDmaCommandStatus[0], 0x0B, AccessWidth::Byte);
  setFpga(reg::kDmaControl, reg::kDmaControlOutOn);
  // The DMA must have filled the FIFO before the start below, or the first update would have
  // nothing to take.
  EXPECT_NE(fpga(reg::kDacStatus) & reg::kDacStatusFifoPrimed, 0);
  setFpga(reg::kDacControl, 0x10 | 0x11);
  elapse(6 * 100);

  EXPECT_EQ(fpga(reg::kDacScanCounter), 6);
  // Even samples go to DAC 0 and odd ones to DAC 1; after four pairs the ring wraps, so updates
  // five and six repeat the first two.
  EXPECT_EQ(board->dacHistory(0), (std::vector<std::uint16_t>{0, 2, 4, 6, 0, 2}));
  EXPECT_EQ(board->dacHistory(1), (std::vector<std::uint16_t>{1, 3, 5, 7, 1, 3}));
}

TEST_F(IoTest, EepromHoldsTheFactoryTableAndBoardInformation) {
  const std::vector<std::uint16_t> table = readWords(reg::kFactoryTableAddress, reg::kCalImageBytes / 2);
  EXPECT_EQ(table[0] | table[1] << 16, reg::kCalStartMarker);
  // 1392 and 1394 are byte offsets, halved to index words 696 and 697; 32-bit values are stored
  // low word first.
  EXPECT_EQ(table[1392 / 2] | table[1394 / 2] << 16, reg::kCalEndMarker);
  // Adds both bytes of each word modulo 256; a valid image, markers and checksum included, comes
  // to 0.
  std::uint8_t tableSum = 0;
  for (std::uint16_t word : table) tableSum = static_cast<std::uint8_t>(tableSum + (word & 0xFF) + (word >> 8));
  EXPECT_EQ(tableSum, 0) << "table checksum";
  const std::vector<std::uint16_t> info = readWords(reg::kBoardInfoAddress, 16);
  EXPECT_EQ(info[0] | info[1] << 16, reg::kBoardInfoMarker);
  EXPECT_EQ(info[2] | info[3] << 16, 20001u);
  EXPECT_EQ(info[4] | info[5] << 16, 17u);
  std::uint8_t sum = 0;
  for (std::uint16_t word : info) sum = static_cast<std::uint8_t>(sum + (word & 0xFF) + (word >> 8));
  EXPECT_EQ(sum, 0) << "checksum";
}

TEST_F(IoTest, EepromBlockWriteAndTheWriteFailureKnob) {
  std::vector<std::uint16_t> block(16);
  // Distinct values, so words stored out of order or shifted would show.
  for (std::uint16_t i = 0; i < 16; ++i) block[i] = static_cast<std::uint16_t>(0x1100 + i);

  const std::optional<int> settled = writeBlock(0x020, block);
  ASSERT_TRUE(settled.has_value());
  // Two polls is the least writeBlock() can return, so more than 2 proves that busy was seen.
  EXPECT_GT(*settled, 2) << "busy for a while after the block";
  EXPECT_EQ(readWords(0x020, 16), block);
  EXPECT_FALSE(board->eepromUpdateMode());

  board->setFault(Ostrane2000Fault::EepromWriteFailure, true);
  std::vector<std::uint16_t> other(16, 0x7777);
  // With the fault set, the 20 polls run out without two idle reads in a row, and nothing reaches
  // the array.
  EXPECT_FALSE(writeBlock(0x040, other).has_value());
  EXPECT_EQ(readWords(0x040, 1), std::vector<std::uint16_t>{0xFFFF}) << "blank, as shipped";
}

TEST_F(IoTest, UpdateModeOpensOnlyItsOwnArea) {
  const std::vector<std::uint16_t> block(16, 0x4242);
  struct Case {
    const char* what;
    std::uint16_t address, mode;
    bool stored;
  };
  // The blocks are 16 words long and the addresses at least 16 apart, so no case overwrites
  // another's area.
  const Case cases[] = {
      {"user table in user mode", 0x010, 0x108, true},
      {"user table in factory mode", 0x030, 0x100, false},
      {"factory table in user mode", 0x800, 0x108, false},
      {"factory table in factory mode", 0x810, 0x100, true},
      {"board information in factory mode", 0xFE0, 0x100, true},
      {"user table outside update mode", 0x050, 0, false},
  };
  for (const Case& c : cases) {
    // Kept for the refused cases, where the word must be unchanged whatever the area held before.
    const std::uint16_t before = board->eepromWord(c.address);
    const std::optional<int> settled = writeBlock(c.address, block, c.mode);
    EXPECT_TRUE(settled.has_value()) << c.what;
    if (c.stored) {
      EXPECT_EQ(readWords(c.address, 16), block) << c.what;
      EXPECT_GT(settled.value_or(0), 2) << c.what << ": a stored block keeps the part busy";
    } else {
      EXPECT_EQ(board->eepromWord(c.address), before) << c.what;
      EXPECT_EQ(settled.value_or(0), 2) << c.what << ": a refused block never reads busy";
    }
    EXPECT_FALSE(board->eepromUpdateMode()) << c.what;
  }
}

TEST_F(IoTest, EepromWordsWrittenWhileTheInterfaceIsBusyAreLost) {
  // The read command without waiting: the address word is lost, so the
  // sequence reads nothing of the factory table.
  phase(4), setFpga(reg::kCalEepromData, reg::kEepromReadCommand);
  phase(6), setFpga(reg::kCalEepromData, reg::kFactoryTableAddress);
  // The wait is restored from here on, so the lost address is the one thing wrong with the
  // sequence.
  settle();
  phase(2), data(0);
  // The cast keeps the marker's low 16 bits, the first word a correct read of the table would
  // return.
  EXPECT_NE(readData(), static_cast<std::uint16_t>(reg::kCalStartMarker));
}

}  // namespace
}  // namespace sim::testing
