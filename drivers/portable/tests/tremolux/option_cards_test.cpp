// The Tqm12-family filter card on a /516 main unit: its channel blocks'
// defaults, the cutoffs it obtains, the options ADC_CHAN_OPT reaches and
// the 19-byte packets the bring-up and the arm send on its serial lines.
#include "unit_fixture.h"

#include "driver_contract/command_codes.h"
#include "driver_contract/scan_entry.h"
#include "drivers/portable/tremolux/calibration.h"
#include "drivers/portable/tremolux/option_cards.h"
#include "kernel/caller_buffers.h"

namespace drivers::portable::tremolux::testing {
namespace {

using driver_contract::Command;
constexpr std::uint32_t kFilterCard = 431;  // option type 7
// Bytes 1 to 3 of a packet hold one group's filter value, the low nibble of byte 17 holds the
// channel number and byte 18 the calibration DAC setting.
constexpr std::size_t kBody = 19;

// The lambda is called on the spot because the base class needs the finished configuration in its
// constructor. The bring-up in SetUp already sends packets, so a test that looks at later traffic
// must first note how many are recorded.
class FilterCardTest : public UnitTest {
 protected:
  FilterCardTest() : UnitTest([] {
    sim::TremoluxConfig config = modelConfig(sim::TremoluxModel::T516);
    config.optionIdentification = kFilterCard;
    return config;
  }()) {}
  void SetUp() override {
    ASSERT_TRUE(attach()) << logText();
    ASSERT_TRUE(initializeAdc(unit_)) << logText();
  }
  // A set and a get use the same record. A get passes 0 as the value, and the answer comes back in
  // that same field.
  Record option(bool set, std::uint32_t first, std::uint32_t last, std::uint32_t number, std::uint32_t value = 0) {
    return run(Command::ADC_CHAN_OPT, Record::with({{ChannelOption::set, set ? 1u : 0u},
                                                    {ChannelOption::first, first},
                                                    {ChannelOption::last, last},
                                                    {ChannelOption::option, number},
                                                    {ChannelOption::value, value}}));
  }
};

TEST_F(FilterCardTest, BringUpProgramsEveryChannelBypassedWithTheDefaultCutoff) {
  EXPECT_NE(logText().find("nvrInitChanOptions main - complete"), std::string::npos);
  // Cutoffs are in millionths of a hertz, so this is 100 Hz. Channels 1 and 8 are the two ends of
  // the card's bank.
  EXPECT_EQ(optionBlockInteger(unit_, 1, option_block::kCutoff), 100'000'000);
  EXPECT_EQ(optionBlockInteger(unit_, 8, option_block::kCutoff), 100'000'000);
  // The card's packets go on line set 1 (the bring-up's calibration words
  // for the main unit on line set 0).
  std::vector<sim::TremoluxSerialPacket> packets, mainWords;
  // Anything not on line set 1 lands in mainWords, so a packet on an unexpected line set would
  // fail the exact comparison below.
  for (const sim::TremoluxSerialPacket& packet : sim_.optionSerialPackets())
    (packet.lineSet == 1 ? packets : mainWords).push_back(packet);
  EXPECT_EQ(mainWords, (std::vector<sim::TremoluxSerialPacket>{{0, {0x01, 0xB4}}, {0, {0x02, 0x92}}, {0, {0x03, 0xD6}}}))
      << "384 + 0x34, 640 + 0x12, 896 + 0x56";
  // A packet per channel (gain code 0 on all eight), then the last again.
  ASSERT_EQ(packets.size(), 9u);
  // Channel numbers in the packets start at 1, so packet k carries k + 1. Packet 8 repeats channel
  // 8 and does not go on to 9.
  for (std::size_t k = 0; k < packets.size(); ++k) {
    ASSERT_EQ(packets[k].bytes.size(), kBody) << "packet " << k;
    EXPECT_EQ(packets[k].lineSet, 1u);
    EXPECT_EQ(packets[k].bytes[17] & 0xF, k < 8 ? k + 1 : 8u) << "channel field of packet " << k;
  }
  EXPECT_EQ(packets[8], packets[7]);
  // Every channel bypassed: both groups at the clamped code 32,765.
  EXPECT_EQ(packets[0].bytes[1], 0x2F) << "L1 = 1, L0 = 1, group 0's value bits 14..12";
  // The 15-bit value is spread over the low three bits of byte 1, all of byte 2 and the high
  // nibble of byte 3. Here 7, FF and E give 0x7FFE; the F in the second packet gives 0x7FFF, so
  // bit 0 tells the groups apart.
  EXPECT_EQ(packets[0].bytes[2], 0xFF);
  EXPECT_EQ(packets[0].bytes[3], 0xE2) << "group 0's value ends in bit 0 = 0; channel 7 bypassed";
  EXPECT_EQ(packets[1].bytes[3], 0xF2) << "the second packet carries group 1";
}

TEST_F(FilterCardTest, CutoffsFollowTheFilterKinds) {
  struct Case {
    const char* what;
    std::uint32_t cutoff;
    unsigned kind;
    std::uint32_t obtained, code;
  };
  // For kind 0 the code is 300'000'000 / cutoff rounded down, then clamped, and the cutoff
  // obtained is 300'000'000 / code. A request of 7 Hz gives 42.86, so code 42 and 7.142857 Hz;
  // rounding down keeps the result at or above the request unless the lower clamp applies.
  const Case cases[] = {
      {"switched capacitor at 100 Hz (clock 300 kHz)", 100'000'000, 0, 100'000'000, 3},
      {"the code is at least 3", 1'000'000'000, 0, 100'000'000, 3},
      {"a cutoff of 0 counts as 1; the code is at most 32,765", 0, 0, 9'156, 32'765},
      {"between codes", 7'000'000, 0, 7'142'857, 42},
      {"pre-filter: the smallest entry at least the cutoff", 388'400'000, 4, 421'789'580, 1},
      {"pre-filter below every entry", 1, 4, 4'060'080, 0},
      {"pre-filter above every entry gives the largest", 900'000'000, 4, 679'714'510, 31},
      {"post-filter of one entry", 5, 5, 1'000'000'000, 0},
      {"a zero pre-filter cutoff is not looked up", 0, 4, 0, 0},
      {"other kinds keep the cutoff", 1234, 2, 1234, 0},
  };
  for (const Case& c : cases) {
    // Starts at a value no case expects, so a call that leaves the code unset fails even where 0
    // is the right answer.
    std::uint32_t code = 99;
    EXPECT_EQ(devGetFilterCutOffInfo(unit_, 1, c.cutoff, c.kind, code), c.obtained) << c.what;
    EXPECT_EQ(code, c.code) << c.what;
  }
  // Filter type 1 halves the switched-capacitor clock.
  std::uint32_t code = 0;
  EXPECT_EQ(devGetFilterCutOffInfo(unit_, 1, 40'000'000, 0, code), 42'857'142u);
  // Written straight into channel 1's block, which is indexed by channel number. With 300'000'000
  // the code for 40 Hz is 7; with half of it, 3.75 rounds down to 3 and 150'000'000 / 3 gives 50
  // Hz.
  engineOf(unit_).blocks.option[1][option_block::kFilterType] = 1;
  EXPECT_EQ(devGetFilterCutOffInfo(unit_, 1, 40'000'000, 0, code), 50'000'000u);
  EXPECT_NE(logText().find("devGetFilterCutOffInfo: Tqm12/Tqm13 sc filter\n"), std::string::npos);
}

TEST_F(FilterCardTest, SelectGreaterOrEqualKeepsTheFirstOfEqualsAndTheLargestWhenNoneIsEnough) {
  // Unsorted and with duplicates on purpose: for 6 the answer is the 7 at index 2, not the earlier
  // 9 or the later 7. For 10 nothing is large enough, so the first of the two 9s is returned.
  const std::uint32_t table[] = {5, 9, 7, 9, 7};
  struct Case {
    std::uint32_t value, entry;
    unsigned index;
  };
  for (const Case& c : {Case{6, 7, 2}, Case{8, 9, 1}, Case{10, 9, 1}, Case{0, 5, 0}}) {
    unsigned index = 99;
    EXPECT_EQ(selectGreaterOrEqual(unit_, index, table, c.value), c.entry) << c.value;
    EXPECT_EQ(index, c.index) << c.value;
  }
}

TEST_F(FilterCardTest, ChannelOptionsReachTheBlocksOfTheRange) {
  struct Case {
    const char* what;
    bool set;
    std::uint32_t first, last, number, value;
    std::uint32_t error, answer;
  };
  // The rows run in order on one unit, and the gets read what earlier sets left behind, so they
  // cannot be reordered freely. A set echoes the requested value, while a cutoff get answers the
  // one the filter gives: 7'000'000 goes in and 7'142'857 comes back.
  const Case cases[] = {
      {"cutoff of channels 2..4", true, 2, 4, 0, 7'000'000, 0, 7'000'000},
      {"a get answers what the filter obtains", false, 3, 3, 0, 0, 0, 7'142'857},
      {"channel 5 kept the default", false, 5, 5, 0, 0, 0, 100'000'000},
      {"a range is kept within the bank", true, 8, 20, 1, 1, 0, 1},
      {"filter type", false, 8, 8, 1, 0, 0, 1},
      {"filter enabled: the channel's own", true, 2, 8, 2, 1, 0, 1},
      {"read back", false, 2, 2, 2, 0, 0, 1},
      {"channel 3 not enabled", false, 3, 3, 2, 0, 0, 0},
      {"pre-filter cutoff, obtained", true, 1, 1, 4, 400'000'000, 0, 400'000'000},
      {"read back from the table", false, 1, 1, 4, 0, 0, 421'789'580},
      {"no such option", true, 1, 1, 6, 1, 67, 1},
      {"an expansion channel without a card", false, 9, 9, 0, 0, 16, 0},
  };
  for (const Case& c : cases) {
    const Record answer = option(c.set, c.first, c.last, c.number, c.value);
    EXPECT_EQ(answer.errorCode(), c.error) << c.what;
    EXPECT_EQ(answer[ChannelOption::value], c.answer) << c.what;
  }
  // The set for channels 8 to 20 must change block 8 alone, so the blocks on either side are
  // checked for spill.
  EXPECT_EQ(engineOf(unit_).blocks.option[9][option_block::kFilterType], 0) << "the range stops at the bank's end";
  EXPECT_EQ(channelBlockByte(unit_, 7, true, option_block::kFilterType), 0) << "the range starts at its first channel";
}

TEST_F(FilterCardTest, ArmSendsTheScanListsCodesAndWaitsForTheFilters) {
  ASSERT_EQ(option(true, 1, 1, 2, 1).errorCode(), 0u);  // channel 1's filter on
  ASSERT_EQ(configureTwoChannels(), 0u) << logText();
  // The simulator's list keeps the bring-up packets, so the arm's own start at this index.
  const std::size_t before = sim_.optionSerialPackets().size();
  ASSERT_EQ(run(Command::ADC_ARM).errorCode(), 0u) << logText();
  EXPECT_NE(logText().find("StartGlobalDelay: Entry...uSec=500000"), std::string::npos) << "the filters settle";
  run(Command::ADC_DISARM);
  const std::vector<sim::TremoluxSerialPacket> packets = sim_.optionSerialPackets();
  // One packet for each of the two scan entries plus the repeat. The list is read after the
  // disarm, so this also shows that the disarm adds none.
  ASSERT_EQ(packets.size() - before, 3u);
  CalConstants first, second;
  getCalConstantsForOption(unit_, 1, 0, true, first);
  getCalConstantsForOption(unit_, 2, 1, true, second);
  // Group 0: 100 Hz is code 3 (L = 3, value (2 << 1) | 0); its pre-filter
  // from 100 Hz x 3.884 is entry 1. Group 1 is bypassed: code 32,765.
  const std::vector<std::uint8_t> group0 = {0, 0x38, 0x00, 0x42, 2, 2, 2, 2, 2, 2, 4, 0x18,
                                            0x88, 0x88, 0x84, 0x85, 0x55, 0x51, first.dac};
  // Packets carry the groups in turn, whichever channel they address: this one names channel 2 but
  // holds group 1's value, 0x7FFF. It differs from the first only in bytes 1 to 3, 17 and 18.
  const std::vector<std::uint8_t> group1 = {0, 0x3F, 0xFF, 0xF2, 2, 2, 2, 2, 2, 2, 4, 0x18,
                                            0x88, 0x88, 0x84, 0x85, 0x55, 0x52, second.dac};
  EXPECT_EQ(packets[before].bytes, group0);
  EXPECT_EQ(packets[before + 1].bytes, group1);
  EXPECT_EQ(packets[before + 2].bytes, group1) << "the last packet once more";
}

TEST_F(FilterCardTest, MixedFilterTypesInAGroupAreRefused) {
  // The enable option acts on the first channel of a range alone, so this switches on channel 1
  // and the next line is needed for channel 2.
  ASSERT_EQ(option(true, 1, 2, 2, 1).errorCode(), 0u);
  ASSERT_EQ(option(true, 2, 2, 2, 1).errorCode(), 0u);
  ASSERT_EQ(option(true, 2, 2, 1, 1).errorCode(), 0u);  // channel 2: filter type 1
  ASSERT_EQ(configureTwoChannels(), 0u) << logText();
  const std::size_t before = sim_.optionSerialPackets().size();
  EXPECT_EQ(run(Command::ADC_ARM).errorCode(), 68u);
  // The conflict is found before anything is sent, so a refused arm leaves the card with its
  // earlier settings.
  EXPECT_EQ(sim_.optionSerialPackets().size(), before);
  run(Command::ADC_DISARM);
}

}  // namespace
}  // namespace drivers::portable::tremolux::testing
