// Signal-conditioning cards on the board's base channels, driven through
// the board's registers as the driver loads and runs a scan list: each card
// channel an entry selects reads its quantity at the entry's gains, a bank
// card answers only once its bank is selected over the expansion ports, and
// thermocouple and RTD readings convert back through the conversion library.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "ostrane2000_fixture.h"
#include "vorq/conversions.h"

namespace sim::testing {
namespace {

constexpr std::uint64_t kDivisor10us = 9;
constexpr std::int64_t kTicksPerScan = 100;
constexpr PhysicalAddress kTable = BoardFixture::kHost;
constexpr PhysicalAddress kBuffer = BoardFixture::kHost + 0x1000;
constexpr unsigned kBase = 6;  // the cards' base channel in these tests
constexpr std::uint16_t kMux[4] = {5, 6, 0x41, 0x42};
constexpr std::uint16_t kGainWord[7] = {0, 0x10, 0x18, 0x20, 0x28, 0x30, 0x38};

// One scan entry of a card channel: the entry's gain code (base gain in
// bits 2-4, the card's in bits 0-1) and polarity.
struct Selection {
  unsigned cardChannel;
  unsigned gainCode;
  bool unipolar = false;
};

// The count the converter gives for `volts` at a base gain code.
std::int16_t countOf(double volts, unsigned gainCode, bool unipolar) {
  const double fullScale = 10.0 / (1 << (gainCode >> 2));
  const double count = (unipolar ? volts - fullScale : volts) / fullScale * 32767.0;
  return static_cast<std::int16_t>(std::lround(std::clamp(count, -32768.0, 32767.0)));
}

class ExpansionCardTest : public LoadedBoardFixture {
 protected:
  // The first scan of the entries, as the words the FIFO gave.
  std::vector<std::uint16_t> scan(const std::vector<Selection>& entries) {
    setFpga(reg::kAcqControl, reg::kAcqSelectGroup);
    setFpga(reg::kAcqControl, reg::kAcqClearScanList);
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const Selection& entry = entries[i];
      const bool last = i + 1 == entries.size();
      loadEntry({0, static_cast<std::uint16_t>(last ? 4 : 0),
                 static_cast<std::uint16_t>((kBase & 3) << 6 | (entry.gainCode & 3) << 4 | entry.cardChannel),
                 static_cast<std::uint16_t>(kMux[kBase / 4] | kGainWord[entry.gainCode >> 2] |
                                            (entry.unipolar ? 0x80 : 0))});
    }
    setBridge(reg::kDmaCommandStatus[1], reg::kDmaAbort, AccessWidth::Byte);
    armLoaded(kDivisor10us, buildChain(kTable, kBuffer, 4, 4096, reg::kAcqFifo, reg::kLinkLocalToPci, true));
    // Two scans: the DMA moves whole pairs of samples.
    elapse(2 * kTicksPerScan);
    EXPECT_EQ(fpga(reg::kAcqScanCounter), 2);
    std::vector<std::uint16_t> words;
    for (std::size_t i = 0; i < entries.size(); ++i) words.push_back(hostSample(kBuffer + 2 * i));
    return words;
  }

  // An expansion port write with the expansion ports selected, as the
  // library's bank selection makes it.
  void writeExpansionPort(unsigned port, std::uint16_t value) {
    setFpga(reg::kDioControl, reg::kDioExpansionBank);
    setFpga(reg::kPort0 + 2 * port, value);
  }
};

TEST_F(ExpansionCardTest, ACardChannelReadsItsQuantityAtTheEntrysGains) {
  const struct Case {
    const char* what;
    CardDescription card;
    Selection entry;
    double volts;  // what the card must put on the base channel
    std::optional<std::uint16_t> bank = std::nullopt;  // selected first
  } cases[] = {
      {"Pxm8 50 V jumper: 20 V attenuated to 2 V",
       {"Pxm8", kBase, {}, {{3, {{"volts", "20"}, {"jumper", "1"}}}}}, {3, 4}, 2.0},
      {"Pxm8 10 V jumper at base gain 0: -8 V to -4 V", {"Pxm8", kBase, {}, {{0, {{"volts", "-8"}}}}}, {0, 0}, -4.0},
      {"Pxm13 x100: 20 mV to 2 V", {"Pxm13", kBase, {}, {{5, {{"volts", "0.02"}}}}}, {5, 6}, 2.0},
      {"Pxm12 x8 with the base at x4: 125 mV to 1 V", {"Pxm12", kBase, {}, {{15, {{"volts", "0.125"}}}}}, {15, 11}, 1.0},
      {"Pxm70 unipolar at base gain 2: 4 V", {"Pxm70", kBase, {}, {{1, {{"volts", "4"}}}}}, {1, 8, true}, 4.0},
      {"Pxm17 x200 switch: 10 mV to 2 V",
       {"Pxm17", kBase, {}, {{2, {{"volts", "0.01"}, {"jumper", "3"}}}}}, {2, 4}, 2.0},
      {"Pxm9 at 2 x R0 full scale: 150 ohm of 100", {"Pxm9", kBase, {}, {{4, {{"ohms", "150"}}}}}, {4, 5}, 3.75},
      {"Pxm16 1000 microstrain: 5 mV bridge x100", {"Pxm16", kBase, {}, {{1, {{"microstrain", "1000"}}}}}, {1, 4}, 0.5},
      {"Pxm15 divider 990 of 1000 ohm", {"Pxm15", kBase, {}, {{2, {{"volts", "5"}, {"resistorB", "990"}}}}}, {2, 4}, 4.95},
      {"Pxm15 10 mA through 249 ohm",
       {"Pxm15", kBase, {}, {{2, {{"amps", "0.01"}, {"resistorA", "0"}, {"resistorB", "249"}}}}}, {2, 4}, 2.49},
      {"Pxm7 700 Hz of 0..1000 Hz",
       {"Pxm7", kBase, {}, {{1, {{"hertz", "700"}, {"maxHz", "1000"}}}}}, {1, 4}, 2.0, 5},
      {"Pxm42 module -1..1 at 0.4", {"Pxm42", kBase, {}, {{9, {{"value", "0.4"}, {"low", "-1"}, {"high", "1"}}}}},
       {9, 4}, 2.0},
      {"Pxm44 upper-half module 0..1 at 0.8",
       {"Pxm44", kBase, {}, {{1, {{"value", "0.8"}, {"low", "0"}, {"high", "1"}, {"half", "true"}}}}}, {1, 4}, 4.0},
      {"Pxm19 shorted input", {"Pxm19", kBase, {}, {}}, {1, 5}, 0.0},
      {"Pxm81 input wired to 50 mV: x100", {"Pxm81", kBase, {}, {{2, {{"volts", "0.05"}}}}}, {2, 0}, 5.0},
      {"an undescribed channel reads 0 V", {"Pxm13", kBase, {}, {}}, {7, 4}, 0.0},
  };
  for (const Case& c : cases) {
    board->fitCard(c.card);
    if (c.bank) {
      writeExpansionPort(30, 16 * (kBase + 1));
      writeExpansionPort(29, *c.bank);
    }
    const std::vector<std::uint16_t> words = scan({c.entry});
    EXPECT_EQ(static_cast<std::int16_t>(words[0]), countOf(c.volts, c.entry.gainCode, c.entry.unipolar)) << c.what;
    const std::optional<int> bank = c.bank ? std::optional<int>(*c.bank) : std::nullopt;
    EXPECT_EQ(board->cardObservation(kBase), (CardObservation{bank, c.entry.gainCode, c.entry.cardChannel, {}})) << c.what;
  }
}

// A channel option arrives as the latched channel, the option code and the
// value's high and low words; the low word completes it.
TEST_F(ExpansionCardTest, ACardKeepsTheLastValueOfEachChannelOption) {
  board->fitCard({"Pxm7", kBase, {}, {}});
  const std::uint16_t channel = 16 * (kBase + 1) + 2;
  writeExpansionPort(30, channel);
  writeExpansionPort(28, 3);
  writeExpansionPort(27, 0x000F);
  EXPECT_TRUE(board->cardObservation(kBase)->options.empty()) << "the high word alone sets nothing";
  writeExpansionPort(26, 0x4240);
  writeExpansionPort(28, 0);
  writeExpansionPort(27, 0);
  writeExpansionPort(26, 1);
  const std::map<std::pair<unsigned, unsigned>, std::uint32_t> expected{{{2, 3}, 1000000}, {{2, 0}, 1}};
  EXPECT_EQ(board->cardObservation(kBase)->options, expected);
  writeExpansionPort(30, 16 * (kBase + 2));  // a base channel without a card
  writeExpansionPort(26, 7);
  EXPECT_EQ(board->cardObservation(kBase)->options, expected);
}

TEST_F(ExpansionCardTest, ABankCardAnswersOnlyOnceItsBankIsSelected) {
  board->fitCard({"Pxm50", kBase, {}, {{2, {{"volts", "120"}}}}});
  const Selection range300{2, 7};  // the card at 1/60, the base at x2
  EXPECT_EQ(scan({range300})[0], 0) << "disconnected before its bank";

  const std::uint16_t cardChannel = 16 * (kBase + 1) + 2;
  writeExpansionPort(30, cardChannel);
  writeExpansionPort(29, 3);
  EXPECT_EQ(board->cardObservation(kBase)->bank, 3);
  EXPECT_EQ(scan({range300})[0], 0) << "another bank";

  writeExpansionPort(29, 1);
  EXPECT_EQ(board->cardObservation(kBase)->bank, 1);
  EXPECT_EQ(static_cast<std::int16_t>(scan({range300})[0]), countOf(2.0, 7, false));
  EXPECT_EQ(scan({{2, 4}})[0], 0) << "card gain 0 shorts the input";

  writeExpansionPort(30, 16 * (kBase + 2));
  writeExpansionPort(29, 5);
  EXPECT_EQ(board->cardObservation(kBase)->bank, 1) << "a bank for the next base channel is not this card's";
  EXPECT_EQ(board->cardObservation(kBase + 1), std::nullopt);
}

// Pxm19 type codes of the conversion library, J K T E N(14) S R B, and
// each type's gain code as the model sends it on a /2000 device.
constexpr LONG kTypeCodes[] = {9, 10, 11, 12, 14, 15, 16, 17};
constexpr const char* kTypeNames[] = {"J", "K", "T", "E", "N", "S", "R", "B"};
constexpr unsigned kTypeGainCodes[] = {5, 5, 6, 4, 5, 7, 6, 7};

TEST_F(ExpansionCardTest, ThermocouplesConvertBackToTheirTemperatureAgainstTheColdJunction) {
  const double kTemperatures[] = {-150.0, 0.0, 25.0, 100.0, 380.0, 1000.0};
  for (std::size_t type = 0; type < std::size(kTypeCodes); ++type) {
    for (const double celsius : kTemperatures) {
      // Each type within the span its card gain holds at a usable resolution.
      const bool noble = std::string("SRB").find(kTypeNames[type]) != std::string::npos;
      if (noble && celsius < 380.0) continue;
      if (std::string(kTypeNames[type]) == "B" && celsius < 1000.0) continue;
      if (std::string(kTypeNames[type]) == "T" && celsius > 400.0) continue;
      if (std::string(kTypeNames[type]) == "J" && celsius > 700.0) continue;
      const std::string what = std::string(kTypeNames[type]) + " at " + std::to_string(celsius);
      board->fitCard({"Pxm19", kBase, {{"coldJunction", "25.0"}},
                      {{4, {{"celsius", std::to_string(celsius)}, {"type", kTypeNames[type]}}}}});
      const std::vector<std::uint16_t> words = scan({{0, 4}, {4, kTypeGainCodes[type]}});
      EXPECT_EQ(words[0], 49151) << "cold junction at 25 degC: " << what;
      SHORT tenths = 0;
      ASSERT_EQ(vyxConvertThermocouple(2, 0, 1, kTypeCodes[type], TRUE, 1, words.data(), 1, &tenths, 1), 0) << what;
      EXPECT_NEAR(tenths * 0.1, celsius, 0.1) << what;
    }
  }
}

TEST_F(ExpansionCardTest, AnRtdReadAtItsFourGainsConvertsBackToItsTemperature) {
  const struct {
    const char* rtdType;
    double nominal;
  } sensors[] = {{"0", 100.0}, {"1", 500.0}, {"2", 1000.0}};
  for (const auto& sensor : sensors) {
    for (const double celsius : {-190.0, -40.0, 0.0, 21.3, 250.0, 840.0}) {
      board->fitCard({"Pxm9", kBase, {{"rtdType", sensor.rtdType}}, {{5, {{"celsius", std::to_string(celsius)}}}}});
      const std::vector<std::uint16_t> words = scan({{5, 4}, {5, 5}, {5, 6}, {5, 7}});
      SHORT tenths = 0;
      ASSERT_EQ(vyxConvertRtd(4, 0, 1, std::stol(sensor.rtdType), 1, words.data(), 1, &tenths, 1), 0) << celsius;
      EXPECT_NEAR(tenths * 0.1, celsius, 0.1) << sensor.nominal << " ohm at " << celsius;
    }
  }
}

}  // namespace
}  // namespace sim::testing
