// CAL_CONFIG: a channel's constants and raw calibration values, the bridge
// modules' shunt pair and excitation bytes, the calibration switches, and
// writing a bank's image back to its EEPROM.
#include <cstdint>

#include "driver_contract/command_views.h"
#include "drivers/portable/tremolux/calibration.h"
#include "drivers/portable/tremolux/engine.h"

namespace drivers::portable::tremolux {
namespace {

using View = driver_contract::ImageCalConfig;

// Channel numbers run from 1 to 72. placeOf refuses 0 and anything larger before a number is used
// to index the image store.
constexpr unsigned kLastChannel = 72;
constexpr std::uint32_t kShuntPair = 3, kExcitationFirst = 4, kExcitationLast = 6;
// Three tables lie end to end in the module image: 24 excitation bytes from 1057 (three per
// channel), eight 16-bit gains from 1081 and eight 16-bit offsets from 1097. Changing one base or
// stride makes it run into its neighbour.
constexpr std::size_t kShuntGain = 1081, kShuntOffset = 1097, kExcitation = 1057;

enum Operation : std::uint32_t {
  kGet = 0, kSet = 1, kInputMode = 2, kRawSwitch = 3, kWriteImage = 4, kImageAddress = 5, kBypassSwitch = 6,
};

// Carries a signed value into a 32-bit record field with its sign bits kept: -5 becomes
// 0xFFFFFFFB.
std::uint32_t signExtended(std::int32_t value) { return static_cast<std::uint32_t>(value); }

// bank, r and bridge have meaning only while valid is true; a refused channel leaves them at their
// defaults.
struct ChannelPlace {
  bool valid = false;
  unsigned bank = 0, r = 0;
  bool bridge = false;
};

// Checks the range first, then derives the bank and the index within it: channel 10 gives r = 1.
// The bridge flag comes from the bank's module card type, not from its option card.
ChannelPlace placeOf(Unit& unit, std::uint32_t channel) {
  ChannelPlace p;
  if (channel == 0 || channel > kLastChannel) return p;
  p.valid = true;
  p.bank = bankOfChannel(channel);
  p.r = (channel - 1) % 8;
  const std::uint8_t type = cardType(unit, p.bank, false);
  p.bridge = type == 14 || type == 21;
  return p;
}

// Returns the stored image itself, so what set() changes through it stays in memory until
// writeBack() hands that image to writeImage.
Image& moduleImage(Unit& unit, unsigned bank) { return imageStore(unit).images[bank][0]; }

// Sub-selectors 3 to 6 read straight from the module image, and for a channel off a bridge module
// they return with the record untouched. Other values go through getCalConstants.
void get(Unit& unit, Record& record) {
  const std::uint32_t channel = record[View::channel] & 0xFFFF, sub = record[View::subSelector];
  const ChannelPlace p = placeOf(unit, channel);
  if (sub == kShuntPair || (sub >= kExcitationFirst && sub <= kExcitationLast)) {
    if (!p.valid || !p.bridge) return;
    const Image& image = moduleImage(unit, p.bank);
    if (sub == kShuntPair) {
      const std::size_t g = kShuntGain + 2 * p.r, o = kShuntOffset + 2 * p.r;
      record[View::gainConstant] = signExtended((image[g] | image[g + 1] << 8) - cal::kUnityGain);
      // The cast to 16 bits signed comes before widening, so bytes FE FF read as -2 and not as
      // 65534.
      record[View::offsetConstant] = signExtended(static_cast<std::int16_t>(image[o] | image[o + 1] << 8));
    } else {
      record[View::gainConstant] = 0;
      // Sub-selector 5 on a channel with r = 2 reads byte 1057 + 6 + 1 = 1064. The value travels
      // in the offset field, and the gain field is cleared.
      record[View::offsetConstant] = image[kExcitation + 3 * p.r + (sub - kExcitationFirst)];
    }
    return;
  }
  CalConstants constants;
  getCalConstants(unit, channel, record[View::gainCode], record[View::bipolar] != 0, 0, constants);
  record[View::gainConstant] = constants.gain;
  record[View::offsetConstant] = signExtended(constants.offset);
}

// Sub-selector 3 edits the shunt words here; other values go to setRawCalConstants, whose checks
// supply the error code.
void set(Unit& unit, Record& record) {
  const std::uint32_t channel = record[View::channel] & 0xFFFF;
  if (record[View::subSelector] != kShuntPair) {
    record.errorCode() = setRawCalConstants(unit, channel, record[View::gainCode], record[View::bipolar] != 0,
                                            static_cast<std::uint16_t>(record[View::gainConstant]),
                                            static_cast<std::int16_t>(record[View::offsetConstant]));
    return;
  }
  const ChannelPlace p = placeOf(unit, channel);
  if (!p.valid || !p.bridge) {
    record.errorCode() = cal::kBadChannel;
    return;
  }
  Image& image = moduleImage(unit, p.bank);
  const auto gain = static_cast<std::uint16_t>(record[View::gainConstant] - cal::kUnityGain);
  const auto offset = static_cast<std::uint16_t>(record[View::offsetConstant]);
  const std::size_t g = kShuntGain + 2 * p.r, o = kShuntOffset + 2 * p.r;
  // Low byte first, the order in which get() puts the words together again.
  image[g] = static_cast<std::uint8_t>(gain);
  image[g + 1] = static_cast<std::uint8_t>(gain >> 8);
  image[o] = static_cast<std::uint8_t>(offset);
  image[o + 1] = static_cast<std::uint8_t>(offset >> 8);
  record.errorCode() = 0;
}

// The channel serves just to name a bank. Sub-selector 1 picks the option image in slot 1, and
// other values pick the module image in slot 0.
void writeBack(Unit& unit, Record& record) {
  const ChannelPlace p = placeOf(unit, record[View::channel] & 0xFFFF);
  if (!p.valid) {
    record.errorCode() = cal::kBadChannel;
    return;
  }
  const bool option = record[View::subSelector] == 1;
  Image& image = imageStore(unit).images[p.bank][option ? 1 : 0];
  record.errorCode() = writeImage(unit, p.bank, option, image) ? 0 : image::kEepromFailed;
}

void imageAddress(Unit& unit, Record& record) {
  const ChannelPlace p = placeOf(unit, record[View::channel] & 0xFFFF);
  if (!p.valid) return;
  const Image& image = imageStore(unit).images[p.bank][record[View::subSelector] == 1 ? 1 : 0];
  record[View::imageAddress] = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(image.data()));
}

}  // namespace

// Dispatches on the operation field. The switch operations store state that later calls read: the
// raw switch, for one, sends getCalConstants down its raw branch.
void calConfigure(Unit& unit, Record& record) {
  Tremolux& engine = engineOf(unit);
  switch (record[View::operation]) {
    case kGet: get(unit, record); break;
    case kSet: set(unit, record); break;
    case kInputMode: engine.inputMode = static_cast<std::uint8_t>(record[View::inputMode]); break;
    case kRawSwitch: engine.calibration.raw = record[View::rawSwitch] != 0; break;
    case kWriteImage: writeBack(unit, record); break;
    case kImageAddress: imageAddress(unit, record); break;
    // The low byte alone decides, so 0x100 counts as off.
    case kBypassSwitch: imageStore(unit).expansionBypass = (record[View::subSelector] & 0xFF) != 0; break;
    default: record.errorCode() = cal::kOutOfRange; break;
  }
}

}  // namespace drivers::portable::tremolux
