// The stages of the calibration chains for one channel, gain code and
// polarity: each turns the deviations its image stores into a gain and an
// offset in the scaled form.
#pragma once

#include "calibration/cal_log.h"
#include "calibration/scaled.h"
#include "drivers/portable/tremolux/engine.h"

namespace drivers::portable::tremolux::calibration {

// What every stage looks at: the channel's place, its cards and images.
struct ChannelContext {
  ChannelContext(Unit& unit, unsigned channel, std::uint32_t gainCode, bool bipolar);

  Unit& unit;
  unsigned channel, bank, r;  // r: the channel's index in its bank
  std::uint32_t gainCode;
  bool bipolar;
  std::uint8_t module, option, main;  // card types: the bank's module and option, bank 0's module
  ImageFields moduleImage, optionImage, mainImage;
  std::uint32_t nominalResult = 0;  // 0, or nominalGain's refusal
  std::int64_t nominal = 0;         // gain x 1,000
  bool halfRange = false;
  bool bypassed = false;  // the expansion-bypass switch
  bool optionStage = false;
};

bool oneOfTypes(std::uint8_t type, std::initializer_list<std::uint8_t> types);
bool isMain516(std::uint8_t type);

Stage voltageConversion(const ChannelContext& c);
Stage expansionPort(const ChannelContext& c);
Stage expansionCard(const ChannelContext& c, CalLog& log);  // xp: types 22 and 25
Stage levelShift(const ChannelContext& c, std::uint32_t gainCode, bool bipolar);
Stage moduleStage(const ChannelContext& c);    // bp without an option stage
Stage bridgeStage(const ChannelContext& c);    // types 14 and 21
Stage tqm18Stage(const ChannelContext& c);     // type 28

// The option stages: the module side (gain, input and output offsets) and
// the option card (gain and offset).
struct OptionSide {
  Scaled opg = kOne, opio = 0, opoo = 0;
};
OptionSide optionModuleSide(const ChannelContext& c);
Stage optionCard(const ChannelContext& c);

}  // namespace drivers::portable::tremolux::calibration
