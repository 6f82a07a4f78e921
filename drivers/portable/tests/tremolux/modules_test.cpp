// The expansion modules: the type-11 DAC-code arithmetic on plain numbers,
// and the programmers and setters against the simulated unit's expansion
// bus, which records each card command with the bank selected then.
#include <algorithm>
#include <vector>

#include "driver_contract/command_codes.h"
#include "drivers/portable/tremolux/fifo.h"
#include "drivers/portable/tremolux/memories.h"
#include "drivers/portable/tremolux/modules.h"
#include "unit_fixture.h"

namespace drivers::portable::tremolux::testing {
namespace {

// The deviation d is in units of 1/10,000,000. Both codes are centred on 128, and the two
// distances from 128, each divided by 128, multiply to the deviation.
struct TuneCase {
  std::int64_t d;
  std::uint8_t fine, coarse;
};

TEST(Type11Codes, TuningCodesOfTheDeviation) {
  // For d = 9,770 the codes 144 and 129 give 16/128 x 1/128 = 0.000977, which is d / 10,000,000.
  // The negative case keeps the fine code and moves the coarse one to 127. For d = 0 the fine code
  // 128 makes the product 0 whatever the coarse code is.
  for (const TuneCase c : {TuneCase{0, 128, 127}, TuneCase{1, 128, 129}, TuneCase{9'770, 144, 129},
                           TuneCase{-9'770, 144, 127}, TuneCase{9'921'701, 0, 0}, TuneCase{-10'000'000, 255, 0},
                           TuneCase{-9'999'999, 255, 0}}) {
    // d = (s - 10^7 b) / a: with a = 1 and b = 0, s is d itself.
    EXPECT_EQ(type11TuneCodes(c.d, 1, 0), (CodePair{c.fine, c.coarse})) << "d = " << c.d;
  }
  // Subtracting 3 x 10,000,000 and dividing by 630,000 leaves 9,770, so the codes are those of the
  // plain case above.
  EXPECT_EQ(type11TuneCodes(630'000LL * 9'770 + 10'000'000LL * 3, 630'000, 3), (CodePair{144, 129}));
  EXPECT_EQ(type11TuneCodes(123, 0, 0), type11TuneCodes(0, 1, 0)) << "no scale: no deviation";
}

TEST(Type11Codes, EveryDeviationGivesCodesWhoseProductFollowsIt) {
  for (std::int64_t d = -10'000'500; d <= 10'000'500; d += 997) {
    const CodePair codes = type11TuneCodes(d, 1, 0);
    // The product is compared for deviations above -9,770 and up to 1,000,000 whose coarse code is
    // off both end stops. The other steps of the sweep just run the conversion.
    if (d <= -9'770 || d > 1'000'000 || codes.second == 0 || codes.second == 255) continue;
    const double product = (codes.second - 128) / 128.0 * ((codes.first - 128) / 128.0);
    EXPECT_NEAR(product, static_cast<double>(d) / 1e7, 0.02) << "d = " << d;
  }
}

// Here the pair is coarse code first and fine code second, the reverse of the tuning codes. With
// the coarse code at 129 or more its factor stays positive, so a negative value has to take its
// sign from the fine code.
TEST(Type11Codes, DacPairsKeepTheCoarseCodeAbove128) {
  EXPECT_EQ(dacPairCodes(0, 250), (CodePair{129, 128}));
  EXPECT_EQ(dacPairCodes(5, 0), (CodePair{129, 128})) << "no scale";
  // The last value is near the 64-bit limit of about 9.22 x 10^18; multiplied by 16,384 it no
  // longer fits in 64 bits.
  for (const std::int64_t v : {1ll, -1ll, 1'000ll, -123'456'789ll, 9'000'000'000'000'000'000ll}) {
    const CodePair codes = dacPairCodes(v, 250);
    EXPECT_GE(codes.first, 129) << v;
  }
  // (k - 128) x (fine - 128) x 10^7 x 250 comes close to v x 16,384.
  constexpr std::int64_t v = 457'763'671;  // a product of about 3,000
  const CodePair codes = dacPairCodes(v, 250);
  // The codes are whole numbers, so most products are only approximated; 3 percent of 3,000 allows
  // the product to be off by 90.
  EXPECT_NEAR((codes.first - 128) * (codes.second - 128) * 250e7, v * 16'384.0, v * 16'384.0 * 0.03);
}

class ModuleTest : public UnitTest {
 protected:
  // Each bank has eight channels and bank 0 takes 1 to 8, so a bank's first channel is 8 x bank +
  // 1.
  static constexpr unsigned kBank = 1, kFirstChannel = 9;
  void SetUp() override { ASSERT_TRUE(attach()) << logText(); }
  // The list grows over the whole test and is returned as a copy, so tests compare its size before
  // and after a call instead of expecting it to start afresh.
  std::vector<sim::TremoluxBusCommand> sent() { return sim_.expansionCommands(); }
  // t counts from 0 within bank 1, unlike the channel numbers in the commands, which count from 1
  // across the unit.
  ModuleBlock& block(unsigned t) { return *moduleBlock(unit_, kFirstChannel + t); }
  static constexpr std::array<std::uint8_t, 8> kGains{};
};

TEST_F(ModuleTest, Tqm18SequenceStopsAt1280Entries) {
  initModuleBlocks(unit_, kBank, module::kTqm18);
  // Integer 24 of the first channel's block counts the entries sent so far. At 1,280 the next one
  // is refused before it reaches the bus.
  block(0).setInteger(24, 1'280);
  EXPECT_EQ(tqm18SequenceCommand(unit_, kFirstChannel, 3), 17u);
  EXPECT_TRUE(sent().empty()) << "nothing is sent";
  block(0).setInteger(24, 1'279);
  EXPECT_EQ(tqm18SequenceCommand(unit_, kFirstChannel, 3), 0u);
  // (20,000 / 1,000) x 429 = 8,580 = 0x002184, least significant byte
  // first; flags 7 with bit 3 set.
  const std::vector<sim::TremoluxBusCommand> expected = {{kBank, 0xDF, {0x3F, 0x84, 0x21, 0x00, 0x0F}}};
  EXPECT_EQ(sent(), expected);
  // The accepted entry raised the count to the limit, so another one would be refused with 17
  // again.
  EXPECT_EQ(block(0).integer(24), 1'280);
  // The count is at its limit here, yet the answer is 35 and not 17: the operation is checked
  // ahead of the count.
  EXPECT_EQ(tqm18SequenceCommand(unit_, kFirstChannel, 2), 35u) << "an unknown operation";
  EXPECT_EQ(tqm18SequenceCommand(unit_, kFirstChannel + 8, 0), 35u) << "a channel of another module";
}

TEST_F(ModuleTest, Tqm18ChannelsOutsideTheScanListSendTheirTrimsAsAllOnes) {
  initModuleBlocks(unit_, kBank, module::kTqm18);
  Image& image = engineOf(unit_).images.images[kBank][0];
  // Filter selection 6, low pass 0: entry 6 of channel t's tables.
  for (unsigned t = 0; t < 2; ++t) {
    // Each table gives a channel 36 bytes, so channel 1's entry in this table is at 589 + 36 + 6 =
    // 631. The values differ by channel so that a wrong stride would show.
    image[589 + 36 * t + 6] = static_cast<std::uint8_t>(0x12 + t);  // C
    image[301 + 36 * t + 6] = static_cast<std::uint8_t>(0x34 + t);  // B
    image[1165 + 36 * t + 6] = static_cast<std::uint8_t>(0x56 + t); // D
  }
  AcqSettings& acq = engineOf(unit_).acq;
  acq.scan[0].channel = kFirstChannel;  // channel t = 0 only
  // Only the first chanCount scan entries count, so channel 10, t = 1, is outside the list.
  acq.chanCount = 1;
  const std::array<std::uint8_t, 25> p = tqm18Packet(unit_, kBank, 0, kGains);
  // Reads the 18-bit group j, most significant bit first, from the bits that start at packet byte
  // 15. Groups straddle bytes: group 1 begins at bit 18, which is bit 5 of byte 17.
  auto field = [&](unsigned j) {
    std::uint32_t bits = 0;
    for (unsigned k = 0; k < 18; ++k) {
      const std::size_t at = 18 * j + k;
      bits = bits << 1 | ((p[15 + at / 8] >> (7 - at % 8)) & 1);
    }
    return bits;
  };
  // C is the upper and B the lower byte, 0x1234, and the two bits above them are 0.
  EXPECT_EQ(field(0), 0x12u << 8 | 0x34u);
  EXPECT_EQ(field(1), 0xFFFFu) << "not scanned: C and B all ones";
  EXPECT_EQ(p[5], 0x56) << "the D entry still goes";
  // Channel t = 1 is not scanned, but its D entry, 0x56 + 1, is sent all the same. Only B and C
  // depend on the scan list.
  EXPECT_EQ(p[6], 0x57);
  EXPECT_EQ(p[3], 0x80 | 0x40 | 2) << "gain 0, low pass 0, high pass 0";
}

TEST_F(ModuleTest, Tqm18ReprogramsOnlyWhenAGainChangedOrOnFirstProgramming) {
  initModuleBlocks(unit_, kBank, module::kTqm18);
  devProgramTqm18(unit_, kBank, kGains);
  std::size_t packets = 0;
  // Only the 25-byte commands under these two codes are counted: eight channels times two DAC
  // words gives 16.
  for (const sim::TremoluxBusCommand& c : sent())
    if (c.command == 0xD0 || c.command == 0xD1) packets += c.data.size() == 25 ? 1 : 0;
  EXPECT_EQ(packets, 16u) << "each channel's packet twice, with each of its DAC words";
  EXPECT_NE(unit_.globalDelay.pending, 0u) << "the first programming settles";
  const std::size_t before = sent().size();
  // The gains are the same as before, so this call must add nothing to the bus.
  devProgramTqm18(unit_, kBank, kGains);
  EXPECT_EQ(sent().size(), before);
  std::array<std::uint8_t, 8> gains{};
  gains[3] = 8;
  devProgramTqm18(unit_, kBank, gains);
  EXPECT_GT(sent().size(), before);
  EXPECT_EQ(block(3)[1], 2) << "gain 8 takes high pass 2";
}

TEST_F(ModuleTest, BridgeChannelsSendTheirSettingsOnceWhenChanged) {
  initModuleBlocks(unit_, kBank, module::kBridge14);
  // Channels are sent in order, so the last step sent before this channel is that of channel t =
  // 1, set below. Both commands therefore carry 34.
  block(2)[9] = 13;  // beyond the step table: repeats the last step sent
  block(1)[9] = 4;
  programBridgeChannels(unit_, kBank);
  const std::vector<sim::TremoluxBusCommand> commands = sent();
  // Freshly initialised blocks are all marked as changed, so the first pass sends one command for
  // each of the eight channels.
  ASSERT_EQ(commands.size(), 8u);
  EXPECT_EQ(commands[0], (sim::TremoluxBusCommand{kBank, 0xD0, {1, 0, 129, 0x08, 0x00, 17, 68}}));
  EXPECT_EQ(commands[1].data[5], 34);
  EXPECT_EQ(commands[2].data[5], 34);
  programBridgeChannels(unit_, kBank);
  EXPECT_EQ(sent().size(), 8u) << "the marks were cleared";
  EXPECT_EQ(setBridgeShunt(unit_, kFirstChannel, true), 0u);
  EXPECT_EQ(sent().back(), (sim::TremoluxBusCommand{kBank, 0xD2, {1}}));
  EXPECT_EQ(setType11Channels(unit_, kFirstChannel), 35u);
}

TEST_F(ModuleTest, Type11RefusesAHalfOnPairAndSendsNothing) {
  initModuleBlocks(unit_, kBank, module::kFilterModule);
  // Byte 0 switches a channel on, and channels 2 and 3 form a pair. One without the other is
  // refused before the first command goes out, so the module is never left half programmed.
  block(2)[0] = 1;
  EXPECT_EQ(programType11(unit_, kBank, kGains), 68u);
  EXPECT_TRUE(sent().empty());
  block(3)[0] = 1;
  EXPECT_EQ(programType11(unit_, kBank, kGains), 0u);
  // The first command packs the eight channels' codes side by side: two bits each of F1 (01
  // repeated is 0x55, two bytes), four bits each of F2 (0x88, four bytes) and two bits each of F3
  // (10 repeated is 0xAA, two bytes).
  const std::vector<sim::TremoluxBusCommand> commands = sent();
  ASSERT_FALSE(commands.empty());
  // Gain code 0 everywhere: F1 1, F2 8, F3 2 per channel.
  EXPECT_EQ(commands[0], (sim::TremoluxBusCommand{kBank, 0xD0, {0x55, 0x55, 0x88, 0x88, 0x88, 0x88, 0xAA, 0xAA}}));
  EXPECT_EQ(commands.back().command, 0xD7) << "the trim goes last";
}

// The range check on a /512 unit with a type-11 module in bank 1: the
// generated program scans the channel 1,000 times per pass.
class Type11RangeTest : public UnitTest {
 protected:
  static constexpr unsigned kBank = 1, kChannel = 11;
  Type11RangeTest() : UnitTest(modelConfig(sim::TremoluxModel::T512)) {}
  void SetUp() override {
    bringUpProcessor();
    // A failed ASSERT in bringUpProcessor() leaves only that function, so SetUp has to stop here
    // itself.
    if (HasFatalFailure()) return;
    adcFifoTypeAndSize(unit_);
    const std::uint32_t id = identificationOfCardType(module::kFilterModule);
    // The module is fitted after the bring-up, which therefore never read its image. The
    // identification bytes are put into the image in memory by hand, low byte first, before the
    // card type is asked for.
    sim_.fitModule({kBank, id, 0});
    // The bring-up's reading of the module's image, as far as the card type goes.
    Image& image = engineOf(unit_).images.images[kBank][0];
    for (unsigned k = 0; k < 3; ++k) image[1 + k] = static_cast<std::uint8_t>(id >> (8 * k));
    ASSERT_EQ(cardType(unit_, kBank, false), module::kFilterModule);
    initModuleBlocks(unit_, kBank, module::kFilterModule);
  }
  std::uint32_t measure() {
    // 99 is none of the expected results, so a call that left the result unset would be noticed.
    std::uint32_t result = 99;
    EXPECT_EQ(measureType11Range(unit_, kChannel, result), 0u) << logText();
    return result;
  }
};

TEST_F(Type11RangeTest, ASteadyChannelIsInRangeAndAWideOneIsNot) {
  sim_.setInputSignal(kChannel, sim::InputSignal{.level = 0x0100});
  EXPECT_EQ(measure(), 0u);
  EXPECT_EQ(sim_.fifoLevel(), 0u) << "the FIFO is reset after the check";
  // 64 codes a conversion: 1,000 conversions sweep the whole code range.
  sim_.setInputSignal(kChannel, sim::InputSignal{.kind = sim::InputSignal::Kind::Ramp, .level = 0, .step = 64});
  EXPECT_EQ(measure(), 2u) << "the first pass already spans more than half the range";
  std::uint32_t result = 0;
  EXPECT_EQ(measureType11Range(unit_, 1, result), 35u) << "a main-unit channel";
}

// ADC_CHAN_OPT through the dispatcher on a Tqm18 (type 28) in bank 1 and a
// bridge module (type 14) in bank 2, as bring-up would have found them.
class ChannelOptionTest : public ModuleTest {
 protected:
  // The base class attaches the unit first; fit() then writes into its image store and module
  // blocks.
  void SetUp() override {
    ModuleTest::SetUp();
    fit(1, 1065, module::kTqm18);
    fit(2, 494, module::kBridge14);
  }
  // Writes only the two low identification bytes, so it suits numbers up to 65,535: 1065 becomes
  // 0x29 and 0x04.
  void fit(unsigned bank, std::uint32_t identification, std::uint8_t type) {
    Image& image = imageStore(unit_).images[bank][0];
    image[1] = static_cast<std::uint8_t>(identification);
    image[2] = static_cast<std::uint8_t>(identification >> 8);
    initModuleBlocks(unit_, bank, type);
  }
  // First and last are the same channel, so the request covers just one. The answer comes back in
  // the word that carried the value.
  Record option(bool set, std::uint32_t channel, std::uint32_t number, std::uint32_t value = 0) {
    return run(driver_contract::Command::ADC_CHAN_OPT, Record::with({{ChannelOption::set, set ? 1u : 0u},
                                                                     {ChannelOption::first, channel},
                                                                     {ChannelOption::last, channel},
                                                                     {ChannelOption::option, number},
                                                                     {ChannelOption::value, value}}));
  }
};

TEST_F(ChannelOptionTest, OptionsSetAndReadTheirModulesBlocks) {
  struct Case {
    const char* what;
    bool set;
    std::uint32_t channel, number, value;
    std::uint32_t error, answer;
  };
  // The cases run in order on one unit, so a read back depends on the set before it. Channel 12 is
  // the fourth of its bank, so clearing its mask bit 0x08 leaves 0xF7, read here through channel
  // 9. A refused request returns the value word as it was sent.
  const Case cases[] = {
      {"Tqm18 filter setting", true, 9, 0, 5, 0, 5},
      {"read back", false, 9, 0, 0, 0, 5},
      {"an unchanged set answers the value", true, 9, 0, 5, 0, 5},
      {"a set-only option", false, 9, 6, 0, 67, 0},
      {"bank mask bit of channel 12 cleared", true, 12, 4, 0, 0, 0},
      {"bank mask as a byte", false, 9, 4, 0, 0, 0xF7},
      {"no such option", true, 9, 15, 1, 67, 1},
      {"a type-14 bridge refuses option 8 = 1", true, 17, 8, 1, 67, 1},
      {"bridge range factor", true, 17, 10, 2, 0, 2},
      {"read back", false, 17, 10, 0, 0, 2},
      {"an empty bank", true, 25, 0, 1, 16, 1},
      {"channel 0", false, 0, 0, 0, 16, 0},
      {"beyond channel 72", false, 73, 0, 0, 16, 0},
  };
  for (const Case& c : cases) {
    const Record answer = option(c.set, c.channel, c.number, c.value);
    EXPECT_EQ(answer.errorCode(), c.error) << c.what;
    EXPECT_EQ(answer[ChannelOption::value], c.answer) << c.what;
  }
  EXPECT_EQ(block(0)[3], 5) << "option 0 is byte 3 of the channel's block";
  EXPECT_EQ(moduleBlock(unit_, 17)->bytes[8], 2) << "option 10 is byte 8";
}

TEST_F(ChannelOptionTest, Tqm18ExcitationFrequencyIsWholeKilohertzTimes429InTheNextBlock) {
  // Cleared first, so that the 1 found afterwards can only come from the option.
  block(1).setInteger(32, 0);
  EXPECT_EQ(option(true, 9, 6, 1'500).errorCode(), 0u);
  // 1,500 / 1,000 is cut to 1, and 1 x 429 is stored in the block after the addressed channel's.
  // The later 1,999 is cut to 1 as well and so counts as unchanged.
  EXPECT_EQ(block(1).integer(12), 429);
  EXPECT_EQ(block(1).integer(32), 1) << "the change asks for the module's programming";
  const Record again = option(true, 9, 6, 1'999);
  EXPECT_EQ(again.errorCode(), 0u);
  EXPECT_EQ(again[ChannelOption::value], 429u) << "unchanged: the stored value comes back";
}

// The type-25 module's channel tables (a module in bank 4, channels 33..40):
// the selector in word 4 names the entry and the table, the option the
// field; option 20 clears one channel's tables or the whole bank's.
TEST_F(ChannelOptionTest, Type25TableEntriesByTheSelectorWord) {
  fit(4, 1064, module::kTableModule);
  // Bit 12 of the selector picks the first table and the low bits the entry, 1 to 16. Without the
  // bit the entry belongs to the second table.
  constexpr std::uint32_t kFirst = 1u << 12;
  auto table = [&](bool set, std::uint32_t channel, std::uint32_t number, std::uint32_t selector,
                   std::uint32_t value = 0) {
    return run(driver_contract::Command::ADC_CHAN_OPT, Record::with({{ChannelOption::set, set ? 1u : 0u},
                                                                     {ChannelOption::first, channel},
                                                                     {ChannelOption::last, channel},
                                                                     {driver_contract::recordWord(4), selector},
                                                                     {ChannelOption::option, number},
                                                                     {ChannelOption::value, value}}));
  };
  struct Field {
    std::uint32_t option, value;
    std::size_t offset;  // in the entry; two bytes, high first, for 22 and 23
  };
  // Together the fields fill all eight bytes of an entry: 22 and 23 take two each, the others one.
  const Field fields[] = {{21, 0xA1, 7}, {22, 0xBEEF, 0}, {23, 0x1234, 2}, {24, 0xA4, 6}, {25, 0xA5, 4}, {26, 0xA6, 5}};
  for (const Field& f : fields) {
    ASSERT_EQ(table(true, 33, f.option, kFirst | 3, f.value).errorCode(), 0u) << f.option;
    // The second table gets the value plus 1, so a field written to the wrong table would be seen
    // in the reads below.
    ASSERT_EQ(table(true, 33, f.option, 16, f.value + 1).errorCode(), 0u) << f.option;
    const Record first = table(false, 33, f.option, kFirst | 3);
    EXPECT_EQ(first.errorCode(), 0u) << f.option;
    EXPECT_EQ(first[ChannelOption::value], f.value) << f.option;
    EXPECT_EQ(table(false, 33, f.option, 16)[ChannelOption::value], f.value + 1) << f.option;
  }
  // Each table has 16 entries of 8 bytes, 128 in all: the first runs from 14 to 141, the second
  // from 142 to 269. Entry n starts at (n - 1) x 8 within its table.
  const ModuleBlock& b = *moduleBlock(unit_, 33);
  // Entry 3 of the first table starts at 14 + 16, entry 16 of the second at 142 + 120.
  EXPECT_EQ(b[30 + 0], 0xBE);
  EXPECT_EQ(b[30 + 1], 0xEF);
  EXPECT_EQ(b[30 + 7], 0xA1);
  EXPECT_EQ(b[262 + 2], 0x12);
  EXPECT_EQ(b[262 + 3], 0x35);
  EXPECT_EQ(b[262 + 6], 0xA5);

  const struct {
    const char* what;
    bool set;
    std::uint32_t number, selector;
  } refused[] = {{"entry 0", false, 22, kFirst}, {"entry 17", true, 22, 17}, {"option 27", false, 27, 1},
                 {"a get of option 20", false, 20, 1}};
  for (const auto& c : refused) EXPECT_EQ(table(c.set, 33, c.number, c.selector).errorCode(), 67u) << c.what;

  ASSERT_EQ(table(true, 34, 25, 1, 7).errorCode(), 0u);
  // For option 20 the value decides the scope, 0 for the channel and 1 for the bank, and a
  // selector of 0 is accepted although entry 0 is refused elsewhere.
  ASSERT_EQ(table(true, 33, 20, 0, 0).errorCode(), 0u) << "the channel's own tables";
  EXPECT_EQ(table(false, 33, 22, kFirst | 3)[ChannelOption::value], 0u);
  EXPECT_EQ(table(false, 34, 25, 1)[ChannelOption::value], 7u) << "the next channel keeps its tables";
  // Sent through channel 40, yet it clears channel 34's entry: with value 1 any channel of the
  // bank will do.
  ASSERT_EQ(table(true, 40, 20, 0, 1).errorCode(), 0u) << "the whole bank";
  EXPECT_EQ(table(false, 34, 25, 1)[ChannelOption::value], 0u);
  EXPECT_TRUE(std::all_of(b.bytes.begin() + 14, b.bytes.begin() + 270, [](std::uint8_t x) { return x == 0; }));
}

}  // namespace
}  // namespace drivers::portable::tremolux::testing
