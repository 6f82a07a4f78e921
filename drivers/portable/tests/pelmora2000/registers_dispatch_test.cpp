// Register access, command dispatch and bring-up on the fake unit.
#include <algorithm>
#include <thread>

#include "engine_fixture.h"
#include "kernel/caller_buffers.h"

namespace drivers::portable::pelmora2000::testing {
namespace {

using W = LinkCall;

// The whole trace is compared, so bringUp has to leave it empty. Register 16 takes 0x1234 as 0x34
// and then 0x12 on the same link word; register 120 takes one link write, its low byte 0x06.
TEST_F(EngineTest, SixteenBitWriteIsTwoLinkWritesLowByteFirst) {
  bringUp();
  VyxioWriteWord(unit_, 16, 0x1234);
  VyxioWriteWord(unit_, 120, 0x0006);
  EXPECT_EQ(fake_.trace(),
            (std::vector<LinkCall>{{W::Write, 0x082B, 0x34}, {W::Write, 0x082B, 0x12}, {W::Write, 0x08FB, 0x06}}));
}

struct ApiIndexCase {
  std::uint32_t apiIndex;
  std::uint32_t reg;
};

TEST_F(EngineTest, RegWriteTranslatesTheApiIndex) {
  bringUp();
  // Indexes 0x20 and 0xFE are halved, to registers 16 and 127. The other three are exceptions to
  // that: halving would give 34, 64 and 69, but they go to registers 50, 40 and 43.
  for (const ApiIndexCase c : {ApiIndexCase{0x44, 50}, {0x80, 40}, {0x8A, 43}, {0x20, 16}, {0xFE, 127}}) {
    fake_.clearTrace();
    const Record reply =
        run(Command::REG_WRITE, Record::with({{RegisterAccess::index, c.apiIndex}, {RegisterAccess::value, 0x0102}}));
    EXPECT_EQ(reply.errorCode(), 0u) << c.apiIndex;
    EXPECT_EQ(fake_.writesTo(c.reg).size(), 1u) << c.apiIndex;
  }
  fake_.clearTrace();
  run(Command::REG_WRITE, Record::with({{RegisterAccess::index, 0x44}, {RegisterAccess::value, 0x0102}}));
  const auto trace = fake_.trace();
  // At least two calls, not exactly two, because REG_WRITE reads register 0 after its write. The
  // first two are the low and high byte, both on the link word of register 50.
  ASSERT_GE(trace.size(), 2u);
  EXPECT_EQ(trace[0].word, 0x026B);
  EXPECT_EQ(trace[1].word, 0x026B);
}

// An index of 256 or more would put its bank into the group field.
TEST_F(EngineTest, ApiIndexBeyondTheRegistersIsRefused) {
  bringUp();
  // Halving 0x100 gives 128, one past the last register, 127, so it is the lowest index that must
  // be refused. Reads and writes share the check.
  for (std::uint32_t index : {0x100u, 0x1FFu, 0xFFFEu}) {
    EXPECT_EQ(
        run(Command::REG_WRITE, Record::with({{RegisterAccess::index, index}, {RegisterAccess::value, 1}})).errorCode(),
        4u)
        << index;
    EXPECT_EQ(run(Command::REG_READ, Record::with({{RegisterAccess::index, index}})).errorCode(), 4u) << index;
  }
  // Only the read of register 0 that follows REG_WRITE reached the unit.
  for (const LinkCall& call : fake_.trace()) EXPECT_EQ(call.word, 0x8C0B);
  // A register without a name still gets a printable text.
  EXPECT_EQ(fpgaRegisterName(7), "Undefined Register");
  EXPECT_EQ(fpgaRegisterName(122), "FpgaFIFOStatus");
}

TEST_F(EngineTest, CodesOutsideTheTableAnswer128) {
  bringUp();
  // CTR_WRITE has a code in the driver contract, yet it answers 128 just like the two bare
  // numbers.
  for (std::uint32_t code : {0x50002401u, 0x500024A8u, driver_contract::commandCode(Command::CTR_WRITE)}) {
    Record record;
    entryIoctl(unit_, code, record);
    EXPECT_EQ(record.errorCode(), 128u) << std::hex << code;
  }
  // DDVER succeeds and leaves the caller's parameter word as it was.
  const Record ddver = run(Command::DDVER, Record::with({{driver_contract::kParameterWord, 7}}));
  EXPECT_EQ(ddver.errorCode(), 0u);
  EXPECT_EQ(ddver[driver_contract::kParameterWord], 7u);
}

TEST_F(EngineTest, OfflineUnitAnswers2ButRegisterReadOfSpace1StillWorks) {
  bringUp();
  // The value is stored while the unit is still online, so the later read has something known to
  // return.
  VyxioWriteWord(unit_, 93, 0x00A5);
  unit_.link.online = 0;
  const Record status = run(Command::ADC_STATUS);
  EXPECT_EQ(status.errorCode(), 2u);
  // API index 186 is register 93. With space 1 the read works offline; the same read without the
  // space answers 2, as other commands do.
  const Record read =
      run(Command::REG_READ, Record::with({{RegisterAccess::index, 93 * 2}, {RegisterAccess::space, 1}}));
  EXPECT_EQ(read.errorCode(), 0u);
  EXPECT_EQ(read[RegisterAccess::value] & 0xFFFF, 0x00A5u);
  EXPECT_EQ(run(Command::REG_READ, Record::with({{RegisterAccess::index, 93 * 2}})).errorCode(), 2u);
}

// The fake takes the next byte as a high byte, so each 16-bit value would be put together from
// halves of two different ones until a single extra byte shifts the pairing back. The
// synchronisation is called directly, without bringUp.
TEST_F(EngineTest, UnitOutOfStepIsResynchronised) {
  fake_.knockOutOfStep();
  ASSERT_TRUE(SynchronizeAndTestFPGA(unit_));
  const std::string log = logText();
  EXPECT_NE(log.find("sync loop"), std::string::npos);
  EXPECT_NE(log.find("256 FPGA 16-bit register tests completed"), std::string::npos);
  EXPECT_NE(log.find("FPGA 16-bit register IO is synchronized"), std::string::npos);
  // The realigning single byte is a write of 0x55 on register 93's word.
  const auto trace = fake_.trace();
  EXPECT_NE(std::find(trace.begin(), trace.end(), LinkCall{W::Write, 0x05BB, 0x55}), trace.end());
}

TEST_F(EngineTest, BringUpFindsTheOutputOptionAndCapabilities) {
  bringUp();
  EXPECT_TRUE(engineOf(unit_).caps.analogOutput);
  EXPECT_EQ(engineOf(unit_).caps.outputs, 4u);
  EXPECT_NE(logText().find("initializePxm46 -- Pxm46 is PRESENT"), std::string::npos);
  // Selector 11 answers through the caller's buffer, selector 3 in the record's value word. An
  // unknown selector such as 13 answers 114.
  std::uint32_t outputs = 0;
  const kernel::ScopedCallerBuffer answer(&outputs, sizeof outputs);
  EXPECT_EQ(run(Command::ADC_HWINFO,
                Record::with({{HardwareInfo::selector, 11}, {HardwareInfo::textBuffer, answer.address()}}))
                .errorCode(),
            0u);
  EXPECT_EQ(outputs, 4u);
  EXPECT_EQ(run(Command::ADC_HWINFO, Record::with({{HardwareInfo::selector, 3}}))[HardwareInfo::value], 23u);
  EXPECT_EQ(run(Command::ADC_HWINFO, Record::with({{HardwareInfo::selector, 13}})).errorCode(), 114u);
}

// A request's FIFO reset and the event step's accesses never interleave:
// the four writes of a reset reach the unit back to back.
TEST_F(EngineTest, MultiStepSequencesAreNotSplitByAnotherThread) {
  bringUp();
  // The second thread writes the pacer clock while this one resets the FIFO, 200 times each, so
  // the two sequences compete for the link. The trace is read after the join, when both are
  // complete.
  std::thread other([this] {
    for (int i = 0; i < 200; ++i) writeAcqPacerClock(unit_, 0x1111, 0x22223333);
  });
  for (int i = 0; i < 200; ++i) resetFifo(unit_);
  other.join();
  const auto trace = fake_.trace();
  const std::uint16_t resetWord = 0x07FB;  // register 127
  for (std::size_t i = 0; i < trace.size(); ++i) {
    // A write of 0x80 to register 127 marks the start of a reset. The three calls after it must be
    // on the same register; a pacer write between them would show up as another word.
    if (trace[i].word != resetWord || trace[i].byte != 0x80) continue;
    // Keeps the look-ahead inside the trace: a reset cut off at its end fails here instead of
    // reading past the vector.
    ASSERT_LE(i + 4, trace.size());
    for (std::size_t k = 1; k < 4; ++k) EXPECT_EQ(trace[i + k].word, resetWord) << "at " << i;
  }
}

// The first argument is the configured pair, with 0 standing for none; the second is the key
// number. A pair that is set wins, so (5, 3) gives 5, and two zeros stay 0.
TEST(NetworkPortPair, KeyNumberStandsInForAMissingPair) {
  EXPECT_EQ(networkPortPair(0, 3), 3u);
  EXPECT_EQ(networkPortPair(5, 3), 5u);
  EXPECT_EQ(networkPortPair(0, 0), 0u);
}

TEST_F(EngineTest, NoOptionMeansNoOutputs) {
  // Must come before bringUp, which is where the option is looked for.
  fake_.pxm46Fitted = false;
  bringUp();
  EXPECT_FALSE(engineOf(unit_).caps.analogOutput);
  EXPECT_EQ(run(Command::DAC_CONFIG).errorCode(), 43u);
}

}  // namespace
}  // namespace drivers::portable::pelmora2000::testing
