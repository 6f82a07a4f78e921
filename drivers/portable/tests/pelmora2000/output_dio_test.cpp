// Analog output, digital ports, counters and the flash on the fake unit.
#include <algorithm>

#include "engine_fixture.h"
#include "kernel/caller_buffers.h"

namespace drivers::portable::pelmora2000::testing {
namespace {

// Sends command records for the analog outputs, digital ports, counters, flash and self tests,
// then checks the reply's error code, the engine's state and what reached the fake unit. SetUp
// runs the base fixture and then bringUp, so the tests start on a unit whose output option has
// been found. The waveform tests follow the order mode, configure, start, arm, because the lengths
// are compared and the samples laid into option memory at the arm. Caller memory reaches the
// engine as the address of a scoped buffer, which must stay in scope for as long as commands use
// it.
class OutputTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    bringUp();
  }
};

// A period as whole milliseconds plus nanoseconds, with the error code and divisor expected for
// it. The divisor counts only in rows whose error is 0.
struct DivisorCase {
  std::uint32_t ms, ns;
  std::uint32_t error;
  std::uint16_t divisor;
};

TEST_F(OutputTest, ConfigureComputesTheHundredKilohertzDivisor) {
  // A 100 kHz tick lasts 10 us and the divisor is the number of ticks less one. 1 ms is 100 ticks,
  // giving 99. 655 ms plus 360,000 ns is 65,536 ticks, giving 65,535, the largest 16-bit value.
  // 656 ms is 65,600 ticks, which no longer fits and answers 65.
  for (const DivisorCase c : {DivisorCase{1, 0, 0, 99}, {655, 360'000, 0, 65'535}, {656, 0, 65, 0}}) {
    const Record reply =
        run(Command::DAC_CONFIG,
            Record::with({{DacConfig::mode, 2}, {DacConfig::periodMs, c.ms}, {DacConfig::periodNs, c.ns}}));
    EXPECT_EQ(reply.errorCode(), c.error) << c.ms;
    if (c.error == 0) {
      EXPECT_EQ(engineOf(unit_).output.divisor, c.divisor) << c.ms;
    }
  }
  // Each refusal has its own code: an update count of 0 in mode 0 answers 17, the mode number 3
  // answers 33, and clock source 1 in mode 2 answers 27.
  EXPECT_EQ(run(Command::DAC_CONFIG, Record::with({{DacConfig::mode, 0}, {DacConfig::updateCount, 0}})).errorCode(),
            17u);
  EXPECT_EQ(run(Command::DAC_CONFIG, Record::with({{DacConfig::mode, 3}})).errorCode(), 33u);
  EXPECT_EQ(run(Command::DAC_CONFIG, Record::with({{DacConfig::mode, 2}, {DacConfig::clockSource, 1}})).errorCode(),
            27u);
}

// Two static outputs of the same length: the length check holds per output.
TEST_F(OutputTest, TwoStaticWaveformsAreInterleavedAndTheMemoryFilledWithZeros) {
  // The two waveforms share no value: the first runs from 1 to 1000, the second from 0x8000 to
  // 0x83E7. A word in option memory therefore tells which output it came from, and none of them
  // can pass for the zero fill.
  std::vector<std::uint16_t> first(1000), second(1000);
  for (std::size_t i = 0; i < 1000; ++i) {
    first[i] = static_cast<std::uint16_t>(i + 1);
    second[i] = static_cast<std::uint16_t>(0x8000 + i);
  }
  // Buffer lengths are in bytes, so 1000 samples of 16 bits are 2000, while DacStart::samples
  // below counts samples.
  const kernel::ScopedCallerBuffer a(first.data(), 2000), b(second.data(), 2000);
  for (std::uint32_t output : {0u, 1u}) {
    ASSERT_EQ(run(Command::DAC_MODE, Record::with({{DacMode::channel, output}, {DacMode::mode, 1}})).errorCode(), 0u);
  }
  // Trigger source 1 goes with the DAC_SOFTTRIG further down: the output is armed and then
  // triggered by command.
  ASSERT_EQ(run(Command::DAC_CONFIG,
                Record::with({{DacConfig::mode, 2}, {DacConfig::periodMs, 1}, {DacConfig::triggerSource, 1}}))
                .errorCode(),
            0u);
  ASSERT_EQ(run(Command::DAC_START,
                Record::with({{DacStart::channel, 0}, {DacStart::samples, 1000}, {DacStart::buffer, a.address()}}))
                .errorCode(),
            0u);
  ASSERT_EQ(run(Command::DAC_START,
                Record::with({{DacStart::channel, 1}, {DacStart::samples, 1000}, {DacStart::buffer, b.address()}}))
                .errorCode(),
            0u);
  ASSERT_EQ(run(Command::DAC_ARM).errorCode(), 0u);
  // Both waveforms are staged together: 2 outputs of 1000 samples make 2000 words.
  EXPECT_EQ(engineOf(unit_).output.staged, 2000u);
  const std::vector<std::uint16_t>& memory = fake_.optionMemory;
  // The download covers the whole option memory, 0x40000 or 262,144 words, however short the
  // waveforms are. The size is asserted because the lines below index into it.
  ASSERT_EQ(memory.size(), 0x40000u);
  // Interleaving puts sample i of output 0 at word 2i and sample i of output 1 at word 2i + 1.
  // Word 1999 is thus sample 999 of output 1, 0x8000 + 999.
  EXPECT_EQ(memory[0], 1);
  EXPECT_EQ(memory[1], 0x8000);
  EXPECT_EQ(memory[1999], 0x8000 + 999);
  // What is left after the samples is 262,144 - 2000 = 260,144 words, and every one of them must
  // be zero.
  EXPECT_EQ(static_cast<std::size_t>(std::count(memory.begin() + 2000, memory.end(), 0)), 260'144u);
  EXPECT_EQ(run(Command::DAC_STATUS)[DacStatus::status], 5u);  // armed, buffer given
  EXPECT_EQ(run(Command::DAC_SOFTTRIG).errorCode(), 0u);
  EXPECT_EQ(run(Command::DAC_DISARM).errorCode(), 0u);
  // The same trigger that was accepted while armed answers 138 once the output is disarmed.
  EXPECT_EQ(run(Command::DAC_SOFTTRIG).errorCode(), 138u);
}

// Interleaving takes one sample from each output in turn, so 100 samples against 50 would leave
// half of the first waveform without a partner. The mismatch is reported by DAC_ARM, when both
// lengths are known.
TEST_F(OutputTest, DifferentWaveformLengthsAnswer141) {
  std::vector<std::uint16_t> first(100), second(50);
  const kernel::ScopedCallerBuffer a(first.data(), 200), b(second.data(), 100);
  run(Command::DAC_MODE, Record::with({{DacMode::channel, 0}, {DacMode::mode, 1}}));
  run(Command::DAC_MODE, Record::with({{DacMode::channel, 1}, {DacMode::mode, 1}}));
  run(Command::DAC_CONFIG, Record::with({{DacConfig::mode, 2}, {DacConfig::periodMs, 1}}));
  run(Command::DAC_START,
      Record::with({{DacStart::channel, 0}, {DacStart::samples, 100}, {DacStart::buffer, a.address()}}));
  run(Command::DAC_START,
      Record::with({{DacStart::channel, 1}, {DacStart::samples, 50}, {DacStart::buffer, b.address()}}));
  EXPECT_EQ(run(Command::DAC_ARM).errorCode(), 141u);
}

TEST_F(OutputTest, WriteManyChecksEveryOutputBeforeWriting) {
  std::vector<std::uint32_t> types = {0, 0, 0}, outputs = {0, 1, 2};
  std::vector<std::uint16_t> values = {0x100, 0x200, 0x300};
  // Three 32-bit groups and three 32-bit channels take 12 bytes each, three 16-bit values take 6.
  const kernel::ScopedCallerBuffer t(types.data(), 12), o(outputs.data(), 12), v(values.data(), 6);
  // The record carries addresses, so the later changes to outputs[1] reach the engine without
  // building a new record.
  const Record many = Record::with({{DacWriteMany::groups, t.address()},
                                    {DacWriteMany::channels, o.address()},
                                    {DacWriteMany::values, v.address()},
                                    {DacWriteMany::count, 3}});
  // Output 1 is put into waveform mode, which makes the second of the three entries the bad one.
  run(Command::DAC_MODE, Record::with({{DacMode::channel, 1}, {DacMode::mode, 1}}));
  EXPECT_EQ(run(Command::DAC_WRITE_MANY, many).errorCode(), 101u);
  // Output n is written through register 28 + n. Output 0 comes first in the list and is valid, so
  // an engine that checked and wrote entry by entry would already have written 0x100 to register
  // 28.
  EXPECT_TRUE(fake_.writesTo(28).empty());
  // Output 9 is beyond the four the option has, and answers 16 instead of 101.
  outputs[1] = 9;
  EXPECT_EQ(run(Command::DAC_WRITE_MANY, many).errorCode(), 16u);
  outputs[1] = 3;
  EXPECT_EQ(run(Command::DAC_WRITE_MANY, many).errorCode(), 0u);
  // Output 2 maps to register 30 and output 3 to register 31. The list holds a single value
  // although the request was sent three times, so the two refused ones wrote nothing here either.
  EXPECT_EQ(fake_.writesTo(30), (std::vector<std::uint16_t>{0x300}));
  EXPECT_EQ(fake_.writesTo(31), (std::vector<std::uint16_t>{0x200}));
}

TEST_F(OutputTest, DioWriteMergesUnderTheMask) {
  run(Command::DIO_WRITE, Record::with({{DigitalIo::value, 0x0F0F},
                                        {DigitalIo::group, 1},
                                        {DigitalIo::port, 1},
                                        {DigitalIo::subKind, 1},
                                        {DigitalIo::mask, 0xFFFF}}));
  // The mask 0x00FF replaces the low byte and keeps the high byte of the first write: (0x0F0F &
  // 0xFF00) | (0x00F0 & 0x00FF) = 0x0FF0.
  run(Command::DIO_WRITE, Record::with({{DigitalIo::value, 0x00F0},
                                        {DigitalIo::group, 1},
                                        {DigitalIo::port, 1},
                                        {DigitalIo::subKind, 1},
                                        {DigitalIo::mask, 0x00FF}}));
  EXPECT_EQ(fake_.writesTo(49).back(), 0x0FF0);
  EXPECT_EQ(fake_.writesTo(24).back(), 0x30);
  EXPECT_EQ(
      run(Command::DIO_WRITE, Record::with({{DigitalIo::group, 1}, {DigitalIo::port, 4}, {DigitalIo::subKind, 1}}))
          .errorCode(),
      23u);
  EXPECT_EQ(run(Command::DIO_WRITE, Record::with({{DigitalIo::group, 3}})).errorCode(), 111u);
  const Record read =
      run(Command::DIO_READ, Record::with({{DigitalIo::group, 1}, {DigitalIo::port, 1}, {DigitalIo::subKind, 1}}));
  // The read gives the merged port value, not the 0x00F0 of the last request.
  EXPECT_EQ(read[DigitalIo::value], 0x0FF0u);
}

TEST_F(OutputTest, CounterOptions) {
  // The writes to register 40 are compared as a whole list, so the trace is emptied just before
  // the request.
  fake_.clearTrace();
  EXPECT_EQ(run(Command::ADC_CHAN_OPT, Record::with({{ChannelOption::set, 1},
                                                     {ChannelOption::first, 0},
                                                     {ChannelOption::last, 1},
                                                     {ChannelOption::option, 0x2003},
                                                     {ChannelOption::value, 2}}))
                .errorCode(),
            0u);
  // Each counter: its pair's cascade word, then its command with bit 1.
  EXPECT_EQ(fake_.writesTo(40), (std::vector<std::uint16_t>{0x50, 0x70 | 2 | 4 | 8, 0x60, 0x80 | 2 | 4 | 8}));
  // Setting the option leaves the counter's run value at 0.
  EXPECT_EQ(engineOf(unit_).digital.counters[0].run, 0u);
  // A range that runs backwards, from 2 to 1, answers 29.
  EXPECT_EQ(run(Command::ADC_CHAN_OPT, Record::with({{ChannelOption::set, 1},
                                                     {ChannelOption::first, 2},
                                                     {ChannelOption::last, 1},
                                                     {ChannelOption::option, 0x2003}}))
                .errorCode(),
            29u);
  EXPECT_EQ(run(Command::ADC_CHAN_OPT, Record::with({{ChannelOption::set, 1},
                                                     {ChannelOption::first, 0},
                                                     {ChannelOption::last, 2},
                                                     {ChannelOption::option, 0x4002}}))
                .errorCode(),
            29u);
  // The value 70000 is above 65,535 and does not fit 16 bits. The counter itself is valid here, so
  // the answer is 37 and not 29.
  EXPECT_EQ(run(Command::ADC_CHAN_OPT, Record::with({{ChannelOption::set, 1},
                                                     {ChannelOption::first, 0},
                                                     {ChannelOption::last, 0},
                                                     {ChannelOption::option, 0x4001},
                                                     {ChannelOption::value, 70000}}))
                .errorCode(),
            37u);
  // The reverse case: 5 is a value that fits, so the 29 is about counter 3.
  EXPECT_EQ(run(Command::ADC_CHAN_OPT, Record::with({{ChannelOption::set, 1},
                                                     {ChannelOption::first, 3},
                                                     {ChannelOption::last, 3},
                                                     {ChannelOption::option, 0x4001},
                                                     {ChannelOption::value, 5}}))
                .errorCode(),
            29u);
  // With set at 0, option 0x2005 answers 67.
  EXPECT_EQ(run(Command::ADC_CHAN_OPT, Record::with({{ChannelOption::set, 0},
                                                     {ChannelOption::first, 0},
                                                     {ChannelOption::last, 0},
                                                     {ChannelOption::option, 0x2005}}))
                .errorCode(),
            67u);
}

// Bits are reversed on the way in and again on the way out, so 0x01 lies in the flash as 0x80 and
// the caller reads back 0x01.
TEST_F(OutputTest, FlashStoresBytesBitReversed) {
  std::uint8_t byte = 0x01;
  const kernel::ScopedCallerBuffer b(&byte, 1);
  EXPECT_EQ(run(Command::BLOCK_MEM_IO, Record::with({{BlockMemIo::operation, 1},
                                                     {BlockMemIo::kind, 7},
                                                     {BlockMemIo::address, 0x1000},
                                                     {BlockMemIo::count, 1},
                                                     {BlockMemIo::buffer, b.address()}}))
                .errorCode(),
            0u);
  EXPECT_EQ(fake_.flash[0x1000], 0x80);
  // Cleared so that the value compared after the read can only have come from the flash.
  byte = 0;
  EXPECT_EQ(run(Command::BLOCK_MEM_IO, Record::with({{BlockMemIo::operation, 0},
                                                     {BlockMemIo::kind, 7},
                                                     {BlockMemIo::address, 0x1000},
                                                     {BlockMemIo::count, 1},
                                                     {BlockMemIo::buffer, b.address()}}))
                .errorCode(),
            0u);
  EXPECT_EQ(byte, 0x01);
  // Kind 6 and operation 5 are refused with the same code, 128.
  EXPECT_EQ(run(Command::BLOCK_MEM_IO, Record::with({{BlockMemIo::operation, 0}, {BlockMemIo::kind, 6}})).errorCode(),
            128u);
  EXPECT_EQ(run(Command::BLOCK_MEM_IO, Record::with({{BlockMemIo::operation, 5}, {BlockMemIo::kind, 7}})).errorCode(),
            128u);
}

TEST_F(OutputTest, SelfTestNumbers) {
  // Both answer words go in as 9, so the zeros in the reply show that the engine wrote them. Test
  // 5 is accepted without an error but reported as not run.
  const Record five =
      run(Command::VYX_TEST, Record::with({{VyxTest::test, 5}, {VyxTest::ran, 9}, {VyxTest::result, 9}}));
  EXPECT_EQ(five.errorCode(), 0u);
  EXPECT_EQ(five[VyxTest::ran], 0u);
  EXPECT_EQ(five[VyxTest::result], 0u);
  // Test 0 is reported as run with a result of 0, while number 11 further down is refused with
  // 114.
  const Record zero = run(Command::VYX_TEST, Record::with({{VyxTest::test, 0}, {VyxTest::argument, 5}}));
  EXPECT_EQ(zero[VyxTest::ran], 1u);
  EXPECT_EQ(zero[VyxTest::result], 0u);
  EXPECT_EQ(run(Command::VYX_TEST, Record::with({{VyxTest::test, 11}})).errorCode(), 114u);
}

}  // namespace
}  // namespace drivers::portable::pelmora2000::testing
