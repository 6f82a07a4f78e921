// Calibration constants of a /516 unit whose EEPROM and boot flash carry a
// factory calibration: read at bring-up from the simulated unit, turned into
// the constants by the scaled-integer chains, and compared with the same
// arithmetic in floating point; the raw values, the overrides and CAL_CONFIG.
#include <cmath>
#include <map>

#include "driver_contract/command_views.h"
#include "drivers/portable/tremolux/calibration.h"
#include "unit_fixture.h"

namespace drivers::portable::tremolux::testing {
namespace {

using driver_contract::Command;
using View = driver_contract::ImageCalConfig;

constexpr double kSpan = 524'288.0;  // 2^19
constexpr double kCountsPerVolt = 6553.6;

void put16(std::map<std::size_t, std::uint8_t>& bytes, std::size_t at, std::int16_t value) {
  bytes[at] = static_cast<std::uint8_t>(value);
  bytes[at + 1] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(value) >> 8);
}

// Level-shift deviations of the main image: gain and offset, unipolar at 14
// and 18, bipolar at 16 and 20; the option stage's module side for channel 1
// (input offset at 22, gain at 38).
struct MainCalibration {
  std::int16_t unipolarGain = 1200, unipolarOffset = -900, bipolarGain = 1600, bipolarOffset = -2000;
  std::int16_t inputOffset = 700, optionGain = -3000;
};
constexpr MainCalibration kMain;

sim::TremoluxConfig calibrated(bool withOption, bool systemCalibrated) {
  sim::TremoluxConfig config;
  config.model = sim::TremoluxModel::T516;
  put16(config.calibration, 14, kMain.unipolarGain);
  put16(config.calibration, 18, kMain.unipolarOffset);
  put16(config.calibration, 16, kMain.bipolarGain);
  put16(config.calibration, 20, kMain.bipolarOffset);
  put16(config.calibration, 22, kMain.inputOffset);
  put16(config.calibration, 38, kMain.optionGain);
  if (withOption) {
    config.optionIdentification = 277;      // the static-DAC option card
    config.optionCalibration[13] = 40;      // channel 1, code 0: gain deviation 40 x 64
    put16(config.optionCalibration, 69, -25);  // and offset deviation -25 x 64
  }
  config.systemCalibratedWithOption = systemCalibrated;
  // The system calibration in boot-flash page 5 from 0x1000 (module image
  // bytes 68 and 69..70), and the DAC bytes of channels 1 and 2.
  config.calibration[68] = 5;
  put16(config.calibration, 69, 0x1000);
  config.calibration[476] = 200;
  config.calibration[477] = 100;
  const auto flashWord = [&config](std::uint32_t address, std::int16_t value) {
    config.bootFlash[5 * 0x4000 + address] = static_cast<std::uint8_t>(value);
    config.bootFlash[5 * 0x4000 + address + 1] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(value) >> 8);
  };
  flashWord(0x1004, 2400);          // channel 1, bipolar, code 0: gain
  flashWord(0x1004 + 512, -1500);   // and offset
  flashWord(0x1048, -800);          // channel 2, unipolar, code 1
  flashWord(0x1048 + 512, 3000);
  return config;
}

// The constants a level-shift or system stage with these deviations gives
// a /516 channel (its half range cancels the voltage conversion's factor 2).
struct Expected {
  double gain, offset;
};
Expected systemStage(double gainDeviation, double offsetDeviation, bool bipolar) {
  const double k = 1 + gainDeviation / kSpan;
  const double offsetVolts = offsetDeviation * -5.0 / kSpan;
  const double volts = bipolar ? -offsetVolts * k : (5.0 - offsetVolts) * k - 5.0;
  return {32768.0 * k, volts * kCountsPerVolt};
}

class CalibrationTest : public UnitTest {
 protected:
  explicit CalibrationTest(const sim::TremoluxConfig& config) : UnitTest(config) {}
  void SetUp() override {
    bringUpProcessor();
    ASSERT_EQ(nvrInitMainEEPROM(unit_, true), 0u);
    engineOf(unit_).mainCardType = cardType(unit_, 0, false);
  }
  Record calConfig(std::uint32_t operation, std::uint32_t channel, std::uint32_t code, bool bipolar,
                   std::uint32_t gain = 0, std::uint32_t offset = 0) {
    return run(Command::CAL_CONFIG, Record::with({{View::operation, operation},
                                                  {View::channel, channel},
                                                  {View::gainCode, code},
                                                  {View::bipolar, bipolar ? 1u : 0u},
                                                  {View::gainConstant, gain},
                                                  {View::offsetConstant, offset}}));
  }
};

class MainImageCalibration : public CalibrationTest {
 protected:
  MainImageCalibration() : CalibrationTest(calibrated(false, false)) {}
};

TEST_F(MainImageCalibration, LevelShiftDeviationsGiveTheConstants) {
  struct Case {
    unsigned channel, code;
    bool bipolar;
    std::int16_t gainDeviation, offsetDeviation;
  };
  const Case cases[] = {
      {1, 0, true, kMain.bipolarGain, kMain.bipolarOffset},   {5, 1, true, kMain.bipolarGain, kMain.bipolarOffset},
      {1, 0, false, kMain.unipolarGain, kMain.unipolarOffset}, {8, 3, false, kMain.unipolarGain, kMain.unipolarOffset},
  };
  for (const Case& c : cases) {
    const Record reply = calConfig(0, c.channel, c.code, c.bipolar);
    ASSERT_EQ(reply.errorCode(), 0u);
    const Expected e = systemStage(c.gainDeviation, c.offsetDeviation, c.bipolar);
    EXPECT_NEAR(reply[View::gainConstant], e.gain, 1.0) << "channel " << c.channel << " code " << c.code;
    EXPECT_NEAR(static_cast<std::int32_t>(reply[View::offsetConstant]), e.offset, 1.0) << "channel " << c.channel;
  }
  // The bipolar pair, to the count: 32768 x (1 + 1600 / 2^19), and
  // -2000 x 5 V / 2^19 x 6553.6 counts/V x the same gain.
  const Record bipolar = calConfig(0, 1, 0, true);
  EXPECT_EQ(bipolar[View::gainConstant], 32868u);
  EXPECT_EQ(static_cast<std::int32_t>(bipolar[View::offsetConstant]), -125);
}

TEST_F(MainImageCalibration, RawValuesAreReadAndStoredInTheDriversImage) {
  ASSERT_EQ(calConfig(3, 0, 0, false).errorCode(), 0u);  // raw switch: d6 = 0
  Record set = calConfig(1, 3, 2, true, 0x8000 + 300, static_cast<std::uint32_t>(-417));
  ASSERT_EQ(set.errorCode(), 0u);
  EXPECT_EQ(calConfig(1, 3, 2, true, 0x8000 + 2048, 0).errorCode(), 122u) << "a 12-bit gain field ends at 2047";
  EXPECT_EQ(calConfig(1, 3, 2, true, 0x8000, 2048).errorCode(), 122u);
  EXPECT_EQ(calConfig(1, 0, 2, true, 0x8000, 0).errorCode(), 16u);
  EXPECT_EQ(calConfig(1, 3, 8, true, 0x8000, 0).errorCode(), 20u);
  // The chains do not look at the raw values; the raw switch makes them the constants.
  EXPECT_NE(calConfig(0, 3, 2, true)[View::gainConstant], 0x8000u + 300);
  run(Command::CAL_CONFIG, Record::with({{View::operation, 3}, {View::rawSwitch, 1}}));
  const Record raw = calConfig(0, 3, 2, true);
  EXPECT_EQ(raw[View::gainConstant], 0x8000u + 300);
  EXPECT_EQ(static_cast<std::int32_t>(raw[View::offsetConstant]), -417);
  // 12 bits of the gain in bytes 85 + k and the high nibble of 341 + k (k = 16 x 2 + 2 x 2 + 1 = 37).
  const Image& image = imageStore(unit_).images[0][0];
  EXPECT_EQ(image[85 + 37], 300 & 0xFF);
  EXPECT_EQ(image[341 + 37] >> 4, 300 >> 8);
  EXPECT_EQ(image[213 + 37], static_cast<std::uint8_t>(-417));
  EXPECT_EQ(image[341 + 37] & 0xF, (static_cast<std::uint16_t>(-417) >> 8) & 0xF);
  // Operation 4 writes the bank's image back to the unit's EEPROM.
  ASSERT_EQ(calConfig(4, 3, 0, false).errorCode(), 0u) << logText();
  EXPECT_EQ(sim_.eepromByte(85 + 37), 300 & 0xFF);
  EXPECT_EQ(sim_.eepromByte(213 + 37), static_cast<std::uint8_t>(-417));
  EXPECT_EQ(calConfig(4, 73, 0, false).errorCode(), 16u);
  EXPECT_EQ(calConfig(9, 1, 0, true).errorCode(), 122u) << "no such operation";
}

class OptionCardCalibration : public CalibrationTest {
 protected:
  OptionCardCalibration() : CalibrationTest(calibrated(true, false)) {}
};

// The option stage in floating point: the module side's gain and input
// offset, the card's gain and offset, and the DAC code that cancels what
// comes before the card.
struct OptionReference {
  double gain, offset;
  int dac;
};
OptionReference optionReference() {
  const double lsg = 0.5 / (1 + kMain.bipolarGain / kSpan), lso = kMain.bipolarOffset * -5.0 / kSpan + 5.0;
  const double opg = 1 / (1 + kMain.optionGain / kSpan), opio = kMain.inputOffset * -0.0020339 / 16384.0;
  const double obg = 1 / (1 + 40 * 64 / kSpan), obo = -25 * 64 * -5.0 / kSpan;
  const double x = ((5.0 - lso) / lsg / opg - obo) / obg - opio;
  int code = static_cast<int>(std::trunc(((x + 0.0020339) * 128 + 0.0010169) / 0.0020339));
  code = std::clamp(code, 0, 255);
  const double dac = (code - 128) * 0.0020339 / 128;
  const double bpg = opg * obg, bpo = ((opio + dac) * obg + obo) * opg;
  const double dspg = 1 / (bpg * lsg * 2);
  const double dspo = ((5.0 - lso) / lsg - bpo) / bpg / 2 * kCountsPerVolt;
  return {32768.0 * dspg, dspo, code};
}

TEST_F(OptionCardCalibration, TheOptionStageAndItsDacCode) {
  CalConstants constants;
  ASSERT_EQ(getCalConstants(unit_, 1, 0, true, 0, constants), 0u);
  const OptionReference expected = optionReference();
  EXPECT_NEAR(constants.gain, expected.gain, 1.0);
  EXPECT_NEAR(constants.offset, expected.offset, 1.0);
  EXPECT_EQ(constants.dac, expected.dac);
  EXPECT_TRUE(constants.staticGains) << "the static-DAC card";
  // The override of the DAC constant replaces the byte for its key only.
  const std::uint32_t key = ((1 << 3 | 0) << 1 | 1);
  run(Command::DEV_DSP_CMDS, Record::with({{driver_contract::DspMemoryCommand::subCommand, 2},
                                           {driver_contract::DspMemoryCommand::selector, 4},
                                           {driver_contract::DspMemoryCommand::value, key << 16 | 0x33}}));
  ASSERT_EQ(getCalConstantsForOption(unit_, 1, 0, true, constants), 0u);
  EXPECT_EQ(constants.dac, 0x33);
  ASSERT_EQ(getCalConstantsForOption(unit_, 1, 0, false, constants), 0u);
  EXPECT_NE(constants.dac, 0x33);
  // Flags bit 0: the defaults whatever the card.
  ASSERT_EQ(getCalConstants(unit_, 1, 0, true, 1, constants), 0u);
  EXPECT_EQ(constants.gain, 0x8000);
  EXPECT_EQ(constants.offset, 0);
  EXPECT_EQ(constants.dac, 128);
  EXPECT_EQ(getCalConstants(unit_, 9, 0, true, 0, constants), 16u) << "no module in bank 1";
}

class SystemCalibration : public CalibrationTest {
 protected:
  SystemCalibration() : CalibrationTest(calibrated(true, true)) {}
};

TEST_F(SystemCalibration, TheBootFlashHoldsTheDeviations) {
  struct Case {
    unsigned channel, code;
    bool bipolar;
    std::int16_t gainDeviation, offsetDeviation;
    std::uint8_t dac;
  };
  const Case cases[] = {{1, 0, true, 2400, -1500, 200 - 128}, {2, 1, false, -800, 3000, 100 - 128 + 256}};
  for (const Case& c : cases) {
    CalConstants constants;
    ASSERT_EQ(getCalConstants(unit_, c.channel, c.code, c.bipolar, 0, constants), 0u);
    const Expected e = systemStage(c.gainDeviation, c.offsetDeviation, c.bipolar);
    EXPECT_NEAR(constants.gain, e.gain, 1.0) << "channel " << c.channel;
    EXPECT_NEAR(constants.offset, e.offset, 1.0) << "channel " << c.channel;
    EXPECT_EQ(constants.dac, c.dac) << "channel " << c.channel;
  }
  // The boot flash's window is closed and the wait states are back.
  EXPECT_EQ(sim_.dataMemory(0x2100), 0);
  // A debug mask with 0x1000040 keeps the generic chain (the option stage).
  unit_.Flags |= 0x1000040;
  CalConstants generic;
  ASSERT_EQ(getCalConstants(unit_, 1, 0, true, 0, generic), 0u);
  EXPECT_NEAR(generic.gain, optionReference().gain, 1.0);
}

// The arm programs the main unit's static-DAC card for the scan list: a DAC
// packet for each channel with its calibration's DAC byte, then the packet
// with every channel's range codes, on the card's serial lines.
class OptionCardProgramming : public UnitTest {
 protected:
  OptionCardProgramming() : UnitTest(calibrated(true, false)) {}
  void SetUp() override {
    ASSERT_TRUE(attach()) << logText();
    ASSERT_TRUE(initializeAdc(unit_)) << logText();
  }
};

TEST_F(OptionCardProgramming, TheArmSendsTheDacBytesAndTheRanges) {
  ASSERT_EQ(configureTwoChannels(), 0u) << logText();
  const std::size_t before = sim_.optionSerialPackets().size();
  ASSERT_EQ(run(Command::ADC_ARM).errorCode(), 0u) << logText();
  run(Command::ADC_DISARM);
  const std::vector<sim::TremoluxSerialPacket> packets = sim_.optionSerialPackets();
  ASSERT_EQ(packets.size() - before, 3u);
  CalConstants first, second;
  getCalConstantsForOption(unit_, 1, 0, true, first);
  getCalConstantsForOption(unit_, 2, 1, true, second);
  const std::vector<std::uint8_t> expected[] = {
      {8, 0x88, 0x88, 0x88, 0x85, 0x55, 0x51, first.dac},   // channel 1's DAC byte, every range code 0
      {8, 0x88, 0x88, 0x88, 0x85, 0x55, 0x52, second.dac},  // channel 2's
      {8, 0x88, 0x88, 0x84, 0x85, 0x55, 0x50, 0},           // channel 2 on gain code 1
  };
  for (std::size_t k = 0; k < 3; ++k) {
    EXPECT_EQ(packets[before + k].lineSet, 1u);
    EXPECT_EQ(packets[before + k].bytes, expected[k]) << "packet " << k;
  }
  EXPECT_EQ(first.dac, optionReference().dac);
}

}  // namespace
}  // namespace drivers::portable::tremolux::testing
