// Nominal gains and range predicates by the card types of a channel's bank,
// with the images placed in the driver's store.
#include "unit_fixture.h"

#include "drivers/portable/tremolux/cards.h"

namespace drivers::portable::tremolux::testing {
namespace {

// Card images written straight into the unit's image store stand in for fitted hardware, and the
// lookups under test derive a card type from them for the bank a channel belongs to. Banks hold
// eight channels counted from 1, so channel 9 is the first of bank 1. The gain and bypass tests
// call the lookups directly; the last test attaches first and asks through the driver command.
class CardsTest : public UnitTest {
 protected:
  // Stores the low 24 bits of the identification, lowest byte first, and leaves byte 0 alone: 1064
  // (0x428) becomes 0x28, 0x04, 0x00.
  void place(unsigned bank, bool option, std::uint32_t identification) {
    Image& image = imageStore(unit_).images[bank][option ? 1 : 0];
    image[1] = static_cast<std::uint8_t>(identification);
    image[2] = static_cast<std::uint8_t>(identification >> 8);
    image[3] = static_cast<std::uint8_t>(identification >> 16);
  }
};

TEST_F(CardsTest, NominalGainsFollowTheModuleAndItsOptionCard) {
  place(0, false, 489);   // type 15, the /516 main unit
  place(0, true, 277);    // option type 6
  place(1, false, 476);   // type 12
  place(2, false, 489);   // type 15 without an option card
  place(3, false, 1064);  // type 25
  struct Case {
    unsigned channel, code;
    bool bipolar;
    std::uint32_t result, gain;
  };
  // Gains are in thousandths, so 1'000 is unity. Result 20 refuses a code or polarity the card
  // lacks; 16 answers channel 33, whose bank 4 has no image placed.
  const Case cases[] = {
      {1, 0, true, 0, 1'000},    {1, 7, true, 0, 100'000}, {1, 6, true, 0, 100'000}, {1, 7, false, 20, 0},
      {9, 0, true, 0, 1'000},    {9, 0, false, 0, 2'000},  {9, 1, true, 20, 0},      {17, 4, true, 0, 10'000},
      {17, 3, true, 0, 10'000},  {17, 4, false, 20, 0},    {25, 12, true, 0, 1'000}, {33, 0, true, 16, 0},
  };
  for (const Case& c : cases) {
    // Cleared for each case, so a gain left by the previous one cannot pass.
    std::uint32_t gain = 0;
    EXPECT_EQ(nominalGain(unit_, c.channel, c.code, c.bipolar, gain), c.result) << "channel " << c.channel << " code " << c.code;
    if (c.result == 0) {
      EXPECT_EQ(gain, c.gain) << "channel " << c.channel << " code " << c.code;
    }
  }
  EXPECT_TRUE(halfRange(unit_, 1, 0, true));
  EXPECT_FALSE(halfRange(unit_, 9, 0, true));
  EXPECT_TRUE(staticGains(unit_, 1)) << "option type 6";
  EXPECT_FALSE(staticGains(unit_, 17));
}

TEST_F(CardsTest, BypassedBanksAreUnityForCodesUpToSix) {
  place(1, false, 476);
  place(1, true, 277);
  // Both images stay in the store, so the types below must come from this flag.
  imageStore(unit_).expansionBypass = true;
  EXPECT_EQ(cardType(unit_, 1, false), 0xFE);
  EXPECT_EQ(cardType(unit_, 1, true), 0);
  std::uint32_t gain = 0;
  EXPECT_EQ(nominalGain(unit_, 9, 6, true, gain), 0u);
  EXPECT_EQ(gain, 1'000u);
  EXPECT_EQ(nominalGain(unit_, 9, 7, true, gain), 20u);
}

TEST_F(CardsTest, HardwareInfoTellsTheCardTypeOfAChannelsModuleAndOptionCard) {
  ASSERT_TRUE(attach()) << logText();
  // Placed after the attach, so nothing it does to the store can replace them.
  place(0, false, 489);  // type 15, the /516 main unit
  place(0, true, 277);   // option type 6
  place(1, false, 476);  // type 12
  place(3, false, 1064); // type 25
  struct Case {
    std::uint32_t channel, option, error, type;
  };
  // Channels 8 and 16 are the last of their banks. An empty slot reads as type 0 without an error,
  // while channel 73 is refused.
  const Case cases[] = {
      {1, 0, 0, 15}, {8, 1, 0, 6}, {9, 0, 0, 12}, {16, 1, 0, 0}, {25, 0, 0, 25}, {33, 0, 0, 0}, {73, 0, 16, 0},
  };
  for (const Case& c : cases) {
    // The position word carries the channel number and the channel word picks module or option
    // card. The value starts at 0xFFFF, so an expected 0 has to be written by the command.
    Record record = run(driver_contract::Command::ADC_HWINFO, Record::with({{HardwareInfo::position, c.channel},
                                                                            {HardwareInfo::channel, c.option},
                                                                            {HardwareInfo::selector, 3},
                                                                            {HardwareInfo::value, 0xFFFF}}));
    EXPECT_EQ(record.errorCode(), c.error) << "channel " << c.channel;
    if (c.error == 0) {
      EXPECT_EQ(record[HardwareInfo::value], c.type) << "channel " << c.channel << " option " << c.option;
    }
  }
}

}  // namespace
}  // namespace drivers::portable::tremolux::testing
