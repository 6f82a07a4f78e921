// The unit's flashes through BLOCK_MEM_IO: the boot flash programmed and
// erased with its unlock cycles in program memory, the ADC flash written by
// the routine the driver uploads to the simulated processor and read back
// through the sample FIFO.
#include <vector>

#include "driver_contract/command_views.h"
#include "kernel/caller_buffers.h"
#include "unit_fixture.h"

namespace drivers::portable::tremolux::testing {
namespace {

using driver_contract::Command;

// Each test starts on a T516 model with its processor already up, because the ADC flash writer is
// uploaded to that processor and runs there.
class FlashTest : public UnitTest {
 protected:
  FlashTest() : UnitTest(modelConfig(sim::TremoluxModel::T516)) {}
  void SetUp() override { bringUpProcessor(); }
  // Memory class 2 is the boot flash, counted in bytes, and class 3 the ADC flash, counted in
  // 16-bit words. Operation 0 reads, 1 programs and 2 erases. An erase moves no data, so its
  // callers leave the buffer address at 0.
  Record blockMemIo(std::uint32_t memoryClass, std::uint32_t operation, std::uint32_t page, std::uint32_t address,
                    std::uint32_t count, std::uint32_t buffer = 0) {
    return run(Command::BLOCK_MEM_IO, Record::with({{BlockMemIo::kind, memoryClass},
                                                    {BlockMemIo::operation, operation},
                                                    {BlockMemIo::selector, page},
                                                    {BlockMemIo::address, address},
                                                    {BlockMemIo::count, count},
                                                    {BlockMemIo::buffer, buffer}}));
  }
};

TEST_F(FlashTest, BootFlashBytesAreProgrammedErasedAndReadInProgramMemory) {
  std::vector<std::uint8_t> bytes = {0x12, 0x00, 0xA5, 0x5A, 0xFE, 0x80};
  const kernel::ScopedCallerBuffer source(bytes.data(), bytes.size());
  ASSERT_EQ(blockMemIo(2, 1, 5, 0x0100, 6, source.address()).errorCode(), 0u) << logText();
  for (std::size_t i = 0; i < bytes.size(); ++i) EXPECT_EQ(sim_.bootFlashByte(5, 0x0100 + i), bytes[i]);
  std::vector<std::uint8_t> back(6, 0);
  const kernel::ScopedCallerBuffer target(back.data(), back.size());
  ASSERT_EQ(blockMemIo(2, 0, 5, 0x0100, 6, target.address()).errorCode(), 0u);
  EXPECT_EQ(back, bytes);
  // A programmed byte cannot be set back to ones: the verify fails.
  std::vector<std::uint8_t> ones = {0xFF};
  const kernel::ScopedCallerBuffer onesBuffer(ones.data(), ones.size());
  EXPECT_EQ(blockMemIo(2, 1, 5, 0x0101, 1, onesBuffer.address()).errorCode(), 104u);
  // The first write left 0x00 at 0x0101, and programming can only clear bits, so the byte stays
  // 0x00. It shows as the middle eight bits of the logged 24-bit word, with ones on both sides.
  EXPECT_NE(logText().find("ERROR: location not written, PM(0x0101)=0xff00ff expected 0xffffff"), std::string::npos);
  ASSERT_EQ(blockMemIo(2, 2, 5, 0, 0).errorCode(), 0u);
  EXPECT_EQ(sim_.bootFlashByte(5, 0x0101), 0xFF) << "the page is erased";
  // The unit's own pages stay as they are; a page past the device is refused.
  EXPECT_EQ(blockMemIo(2, 1, 1, 0x0100, 6, source.address()).errorCode(), 0u);
  // The second source byte is 0x00, so a write that reached page 1 would show here. The call still
  // answers 0: the error code alone does not tell a caller that the page was left alone.
  EXPECT_EQ(sim_.bootFlashByte(1, 0x0101), 0xFF);
  EXPECT_EQ(blockMemIo(2, 0, 8, 0, 6, target.address()).errorCode(), 17u);
  // Page 5 itself is valid, but 0x3FFE plus 6 bytes ends at 0x4004, past 0x4000.
  EXPECT_EQ(blockMemIo(2, 0, 5, 0x3FFE, 6, target.address()).errorCode(), 17u);
  EXPECT_EQ(sim_.dataMemory(0x2100), 0) << "the window closes";
}

TEST_F(FlashTest, AdcFlashWordsGoThroughTheUploadedWriterAndComeBackThroughTheFifo) {
  // The page has to be all ones before the write below, which can only clear bits.
  ASSERT_EQ(blockMemIo(3, 2, 2, 0, 0).errorCode(), 0u) << logText();
  std::vector<std::uint16_t> words(40);
  // The odd factor keeps all 40 words distinct, so a shifted or repeated word shows up. The
  // products wrap from i = 13 on: 14 x 4,951 = 69,314 is stored as 3,778.
  for (std::size_t i = 0; i < words.size(); ++i) words[i] = static_cast<std::uint16_t>(0x1357 * (i + 1));
  const kernel::ScopedCallerBuffer source(words.data(), words.size() * 2);
  ASSERT_EQ(blockMemIo(3, 1, 2, 0x0200, 40, source.address()).errorCode(), 0u) << logText();
  for (std::size_t i = 0; i < words.size(); ++i) ASSERT_EQ(sim_.adcFlashWord(2, 0x0200 + i), words[i]) << i;
  EXPECT_EQ(sim_.processorFault(), std::nullopt);
  std::vector<std::uint16_t> back(40, 0);
  const kernel::ScopedCallerBuffer target(back.data(), back.size() * 2);
  ASSERT_EQ(blockMemIo(3, 0, 2, 0x0200, 40, target.address()).errorCode(), 0u) << logText();
  EXPECT_EQ(back, words);
  EXPECT_EQ(sim_.registerValue(13), 1) << "the flash is deselected again";
  // DEV_DSP_CMDS 5 erases a page.
  ASSERT_EQ(run(Command::DEV_DSP_CMDS, Record::with({{DspMemoryCommand::subCommand, 5}, {DspMemoryCommand::value, 2}}))
                .errorCode(),
            0u);
  // This word held 0x1357 until now, so the ones can only come from the erase.
  EXPECT_EQ(sim_.adcFlashWord(2, 0x0200), 0xFFFF);
  EXPECT_EQ(blockMemIo(3, 2, 4, 0, 0).errorCode(), 17u);
  // 0xFFF0 plus 40 words ends at 0x10018, beyond a 16-bit address.
  EXPECT_EQ(blockMemIo(3, 0, 0, 0xFFF0, 40, target.address()).errorCode(), 17u);
}

}  // namespace
}  // namespace drivers::portable::tremolux::testing
