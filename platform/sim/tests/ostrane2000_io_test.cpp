// The Ostrane/2000 board's DACs, digital ports, output engine and
// calibration EEPROM, through the FPGA's registers.
#include <gtest/gtest.h>

#include "ostrane2000_fixture.h"

namespace sim::testing {
namespace {

class IoTest : public LoadedBoardFixture {
 protected:
  void phase(std::uint16_t value) { setFpga(reg::kCalEepromControl, value); }
  void data(std::uint16_t value) { setFpga(reg::kCalEepromData, value); }

  // The EEPROM word protocol as the driver speaks it.
  std::vector<std::uint16_t> readWords(std::uint16_t address, std::size_t count) {
    std::vector<std::uint16_t> words;
    phase(4), data(reg::kEepromReadCommand);
    phase(6), data(address);
    for (std::size_t i = 0; i + 1 < count; ++i) data(0), words.push_back(fpga(reg::kCalEepromData));
    phase(2), data(0), words.push_back(fpga(reg::kCalEepromData));
    return words;
  }
  // Writes one block; returns the status reads until two in a row read not
  // busy (at most `polls`), or nullopt when it never settled.
  std::optional<int> writeBlock(std::uint16_t address, const std::vector<std::uint16_t>& words, int polls = 20) {
    phase(3), data(0x100);
    phase(1), data(reg::kEepromWriteEnable);
    phase(5), data(reg::kEepromWriteCommand);
    phase(7), data(address);
    for (std::size_t i = 0; i + 1 < words.size(); ++i) data(words[i]);
    phase(3), data(words.back());
    std::optional<int> settled;
    for (int poll = 1, idle = 0; poll <= polls && !settled; ++poll) {
      data(reg::kEepromStatusCommand);
      idle = (fpga(reg::kCalEepromData) & reg::kEepromBusy) != 0 ? 0 : idle + 1;
      if (idle == 2) settled = poll;
    }
    phase(0), data(reg::kEepromWriteDisable);
    phase(2), data(0x18C);
    return settled;
  }
};

TEST_F(IoTest, DacWritesAreVisibleWithTheirHistory) {
  setFpga(reg::kDac0 + 2 * 1, 0x0123);
  setFpga(reg::kDac0 + 2 * 1, 0x0FED);
  setFpga(reg::kDac0 + 2 * 3, 0x0800);
  setFpga(reg::kRefDac, 0x190);
  setFpga(reg::kRefDac, 0x070);
  setFpga(reg::kTrigDac, 0x8000 | 0xABC);
  EXPECT_EQ(board->dac(1), 0x0FED);
  EXPECT_EQ(board->dacHistory(1), (std::vector<std::uint16_t>{0x0123, 0x0FED}));
  EXPECT_EQ(board->dac(3), 0x0800);
  EXPECT_TRUE(board->dacHistory(0).empty());
  EXPECT_EQ(board->referenceDac(true), 0x90);
  EXPECT_EQ(board->referenceDac(false), 0x70);
  EXPECT_EQ(board->triggerThreshold(), 0xABC);
  EXPECT_EQ(fpga(reg::kDacStatus) & 0xFE, 0) << "no busy bit left set";
}

TEST_F(IoTest, PortsReadBackPerBankAndFollowOutsideInputs) {
  setFpga(reg::kDioControl, reg::kDioBoardBank);
  setFpga(reg::kPort0 + 2 * 2, 0x0055);
  setFpga(reg::kDioControl, reg::kDioExpansionBank);
  setFpga(reg::kPort0 + 2 * 2, 0x00AA);
  EXPECT_EQ(fpga(reg::kPort0 + 2 * 2), 0x00AA);
  setFpga(reg::kDioControl, reg::kDioBoardBank);
  EXPECT_EQ(fpga(reg::kPort0 + 2 * 2), 0x0055);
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
  EXPECT_NE(fpga(reg::kDacStatus) & reg::kDacStatusFifoPrimed, 0);
  setFpga(reg::kDacControl, 0x10 | 0x11);
  elapse(6 * 100);

  EXPECT_EQ(fpga(reg::kDacScanCounter), 6);
  EXPECT_EQ(board->dacHistory(0), (std::vector<std::uint16_t>{0, 2, 4, 6, 0, 2}));
  EXPECT_EQ(board->dacHistory(1), (std::vector<std::uint16_t>{1, 3, 5, 7, 1, 3}));
}

TEST_F(IoTest, EepromHoldsTheFactoryTableAndBoardInformation) {
  const std::vector<std::uint16_t> table = readWords(reg::kFactoryTableAddress, reg::kCalImageBytes / 2);
  EXPECT_EQ(table[0] | table[1] << 16, reg::kCalStartMarker);
  EXPECT_EQ(table[1392 / 2] | table[1394 / 2] << 16, reg::kCalEndMarker);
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
  for (std::uint16_t i = 0; i < 16; ++i) block[i] = static_cast<std::uint16_t>(0x1100 + i);

  const std::optional<int> settled = writeBlock(0x020, block);
  ASSERT_TRUE(settled.has_value());
  EXPECT_GT(*settled, 2) << "busy for a while after the block";
  EXPECT_EQ(readWords(0x020, 16), block);
  EXPECT_FALSE(board->eepromUpdateMode());

  board->setFault(Ostrane2000Fault::EepromWriteFailure, true);
  std::vector<std::uint16_t> other(16, 0x7777);
  EXPECT_FALSE(writeBlock(0x040, other).has_value());
  EXPECT_EQ(readWords(0x040, 1), std::vector<std::uint16_t>{0xFFFF}) << "blank, as shipped";
}

}  // namespace
}  // namespace sim::testing
