// DEV_DSP_CMDS entries that diagnose the expansion bus: the control-line
// test reads bank 1's header on every position's read-back channel, and
// the card entries send card commands, measure the bank's first channel
// through a real acquisition and store module-image trims.
#include <cstring>

#include "driver_contract/command_codes.h"
#include "kernel/caller_buffers.h"
#include "unit_fixture.h"

namespace drivers::portable::tremolux::testing {
namespace {

using driver_contract::Command;

// Sends diagnostic sub-commands to a simulated /516 that has one module in bank 1, and compares
// the answers with the log, the bus traffic and the engine's state. The module is fitted before
// attach(), and the ADC is initialised before a test begins. Attaching and initialising may leave
// traffic of their own in the bus records, so tests note the length beforehand and look only at
// what was added. Caller data travels as a buffer address inside the request record.
class ExpansionDiagnostics : public UnitTest {
 protected:
  ExpansionDiagnostics() : UnitTest(modelConfig(sim::TremoluxModel::T516)) {}
  void SetUp() override {
    sim_.fitModule({1, 262, 0});  // a module whose channels take an option card's settings
    ASSERT_TRUE(attach()) << logText();
    // Every category but the ones that make the /516 program store a marker
    // or a count in place of the samples.
    unit_.log().setMask(0xFFFFFFF0u & ~(logcat::kAcqData | logcat::kCalibration));
    ASSERT_TRUE(initializeAdc(unit_)) << logText();
    // Drops the text of the start-up, so that a test's searches see only what its own requests
    // logged.
    logText();
  }
  // The operation travels in the address word and its operand in the value word; entry 27 also
  // returns its result in the value word.
  Record entry(std::uint32_t number, std::uint32_t bank, std::uint32_t operation, std::uint32_t data = 0,
               std::uint32_t word5 = 0) {
    return run(Command::DEV_DSP_CMDS, Record::with({{DspMemoryCommand::subCommand, number},
                                                    {DspMemoryCommand::selector, bank},
                                                    {DspMemoryCommand::address, operation},
                                                    {DspMemoryCommand::value, data},
                                                    {driver_contract::recordWord(5), word5}}));
  }
  // The argument must be a length taken earlier from the same list, since the tail is cut at that
  // offset.
  std::vector<sim::TremoluxBusCommand> commandsSince(std::size_t before) {
    const std::vector<sim::TremoluxBusCommand> all = sim_.expansionCommands();
    return {all.begin() + static_cast<std::ptrdiff_t>(before), all.end()};
  }
};

TEST_F(ExpansionDiagnostics, ControlLineTestFindsTheBrokenPosition) {
  EXPECT_EQ(entry(27, 0, 0)[DspMemoryCommand::value], 0u) << logText();
  // Positions lie eight channels apart from channel 9: position 6 is 9 + 6 * 8 = 57, and position
  // 3 below is 33.
  EXPECT_NE(logText().find("testExpControlLines: chan 57, bank 6, errorCode 0\n"), std::string::npos);
  sim_.breakExpansionControlLine(3, true);
  // The result has one bit for each failing position, so position 3 alone gives 1 << 3 = 0x08.
  EXPECT_EQ(entry(27, 0, 0)[DspMemoryCommand::value], 0x08u);
  const std::string log = logText();
  EXPECT_NE(log.find("testExpControlLines: chan 33, bank 3, errorCode 120\n"), std::string::npos) << log;
  EXPECT_NE(log.find("   header: "), std::string::npos);
  // Bank 1's module answers on channel 9 again for the next read.
  EXPECT_EQ(imageStore(unit_).readBackChannel, 9u);
}

TEST_F(ExpansionDiagnostics, ReadBackSetUpTakesChannelNineAlone) {
  const std::size_t before = sim_.expansionBusBytes().size();
  EXPECT_EQ(entry(20, 0, 0).errorCode(), 0u);
  const std::vector<std::uint8_t> bytes = sim_.expansionBusBytes();
  const std::vector<std::uint8_t> reset = {0xC0, 0xC0, 0xC0, 0xC0, 0xC0, 0xC0, 0x80};
  EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(before), bytes.end()), reset)
      << "two bus resets, then read-back mode";
  // The set-up is judged by the settings it leaves in the engine, since the record is checked only
  // for its error code.
  const AcqSettings& acq = engineOf(unit_).acq;
  EXPECT_EQ(acq.chanCount, 1u);
  EXPECT_EQ(acq.scan[0].channel, 9u);
  EXPECT_EQ(acq.postCount, 384u);
  EXPECT_TRUE(engineOf(unit_).calibration.raw);
  EXPECT_FALSE(imageStore(unit_).expansionBypass);
}

TEST_F(ExpansionDiagnostics, CardOperationsSendTheirCommandsToTheBank) {
  std::uint8_t bytes[3] = {7, 8, 9};
  // The address is known to the driver's side only while this object lives, so it has to outlast
  // the request.
  const kernel::ScopedCallerBuffer data(bytes, sizeof bytes);
  const std::size_t before = sim_.expansionCommands().size();
  EXPECT_EQ(entry(28, 1, 0, data.address()).errorCode(), 0u);
  EXPECT_EQ(entry(28, 1, 1).errorCode(), 0u);
  // Here the payload is in the record itself: the value word gives the count, 3, and word 5 holds
  // the bytes, lowest first, so 0x0C0B0A arrives as 0A 0B 0C.
  EXPECT_EQ(entry(28, 1, 5, 3, 0x0C0B0A).errorCode(), 0u);
  std::uint8_t raw[3] = {0xD6, 1, 0x33};
  const kernel::ScopedCallerBuffer rawData(raw, sizeof raw);
  // Entry 29 takes the command code from the caller's buffer: 0xD6 leads, and 0x33 is the payload
  // that reaches the bank.
  EXPECT_EQ(entry(29, 1, 3, rawData.address()).errorCode(), 0u);
  const std::vector<sim::TremoluxBusCommand> expected = {
      {1, 0xDB, {7, 8, 9}}, {1, 0xDF, {}}, {1, 0xD1, {0x0A, 0x0B, 0x0C}}, {1, 0xD6, {0x33}}};
  EXPECT_EQ(commandsSince(before), expected);
  EXPECT_EQ(entry(28, 1, 12).errorCode(), 52u);
  EXPECT_EQ(entry(28, 9, 1).errorCode(), 17u) << "banks are 1 to 8";
  EXPECT_EQ(entry(28, 1, 0, 0xDEAD).errorCode(), 48u) << "an unknown buffer";
}

TEST_F(ExpansionDiagnostics, MeasurementsTakeTheBanksFirstChannel) {
  sim_.setInputSignal(9, {sim::InputSignal::Kind::Level, 0x9000});  // -28,672 as a sample
  // Starts at zero, so a level of 0x10 in all three places shows that each was written.
  std::uint8_t levels[3] = {};
  const kernel::ScopedCallerBuffer data(levels, sizeof levels);
  ASSERT_EQ(entry(30, 1, 3, data.address()).errorCode(), 0u) << logText();
  for (std::uint8_t level : levels) EXPECT_EQ(level, 0x10) << "(sample + 0x8000) >> 8";
}

TEST_F(ExpansionDiagnostics, TrimsGoIntoTheModuleImage) {
  std::uint8_t data[17] = {};
  // Three 32-bit indices fill bytes 0 to 11; the two trim values follow at bytes 12 and 16.
  const std::uint32_t index[3] = {4, 2, 1};
  std::memcpy(data, index, sizeof index);
  data[12] = 0x5A;
  data[16] = 0xA5;
  const kernel::ScopedCallerBuffer buffer(data, sizeof data);
  ASSERT_EQ(entry(31, 1, 3, buffer.address()).errorCode(), 0u);
  const Image& image = imageStore(unit_).images[1][0];
  // Channel 3 counts from zero as 2 and has 81 bytes to a channel; the indices 4, 2 and 1 then add
  // 9 * 4, 3 * 2 and 1, so the offset is 162 + 36 + 6 + 1 = 205.
  const std::size_t at = 81 * 2 + 9 * 4 + 3 * 2 + 1;
  EXPECT_EQ(image[1741 + at], 0x5A);
  // The second table starts 648 bytes after the first, which is 8 channels of 81 bytes, so the
  // same offset serves both.
  EXPECT_EQ(image[2389 + at], 0xA5);
  EXPECT_EQ(entry(31, 1, 9, buffer.address()).errorCode(), 0xFFFFFFFFu) << "channels are 1 to 8";
}

}  // namespace
}  // namespace drivers::portable::tremolux::testing
