// The calibration arithmetic of a channel: the engine's calibration
// switches, the raw per-channel calibration values of the images, the
// level-shift and option DAC bytes, and CAL_CONFIG. The scaled-integer
// chains that turn the images' deviations into the constants the
// acquisition program loads are getCalConstants (cards.h).
#pragma once

#include <cstdint>

#include "driver_contract/command_record.h"
#include "drivers/portable/tremolux/cards.h"
#include "drivers/portable/tremolux/dsp_link.h"

namespace drivers::portable::tremolux {

// What DEV_DSP_CMDS and CAL_CONFIG set for the calibration routines.
struct CalibrationSwitches {
  bool raw = false;  // constants straight from the images' raw values
  // Bits 16..31 a key ((channel << 3 | gain) << 1 | bipolar), bits 0..7 the
  // option DAC byte to use for that key.
  std::uint32_t dacOverride = 0;
  // A level-shift DAC value and its key ((gain | bank << 4) << 4 | bipolar).
  std::uint16_t referenceDacValue = 0, referenceDacKey = 0;
  bool referenceDacSet = false;
  // The constants a bypassed expansion module (type 254) answers with.
  std::uint16_t bypassGain = 0x8000;
  std::int16_t bypassOffset = 0;
};

namespace cal {
inline constexpr std::uint32_t kBadChannel = 16, kBadGain = 20, kArmed = 99, kOutOfRange = 122;
inline constexpr std::uint16_t kUnityGain = 0x8000;
}  // namespace cal

// The raw calibration values of a channel as constants (gain 0x8000 +
// value, offset value); 0 or 16 (no card).
std::uint32_t rawCalConstants(Unit& unit, unsigned channel, std::uint32_t gainCode, bool bipolar, std::uint16_t& gain,
                              std::int16_t& offset);
// Stores constants as a channel's raw values in the driver's image; 0, 16,
// 20, 99 or 122 (the values do not fit the image's fields).
std::uint32_t setRawCalConstants(Unit& unit, unsigned channel, std::uint32_t gainCode, bool bipolar,
                                 std::uint16_t gain, std::int16_t offset);
// The level-shift reference DAC value of a channel's range.
std::uint16_t lsDacConstant(Unit& unit, unsigned channel, std::uint32_t gainCode, bool bipolar);
// The option card's stored DAC byte (stored value - 128); false when the
// option image keeps none for the channel.
bool dacConstant(Unit& unit, unsigned channel, std::uint32_t gainCode, bool bipolar, std::uint8_t& byte);
// The main unit's calibration header matches its option card's, and the
// same for a type-22 or type-25 module (the option calibration is valid).
bool optionCalValid(Unit& unit, unsigned bank);
bool xpCalValid(Unit& unit, unsigned bank);

// getCalConstants with the DAC-constant override applied to the DAC byte:
// what the option cards are programmed with.
std::uint32_t getCalConstantsForOption(Unit& unit, unsigned channel, std::uint32_t gainCode, bool bipolar,
                                       CalConstants& constants);

// CAL_CONFIG.
void calConfigure(Unit& unit, driver_contract::CommandRecord& record);

}  // namespace drivers::portable::tremolux
