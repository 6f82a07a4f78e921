// The calibration values an image stores per channel, read and written by
// card type: the raw gain and offset values (bytes times 16, or 12-bit
// fields split over a byte and a nibble), the level-shift reference DAC,
// the option card's DAC bytes, and whether an option card's header matches
// the calibration header of its host.
#include <algorithm>
#include <optional>

#include "calibration/cal_log.h"
#include "calibration/stages.h"
#include "drivers/portable/tremolux/handlers.h"
#include "drivers/portable/tremolux/calibration.h"

namespace drivers::portable::tremolux {
namespace {

using calibration::isMain516;
using calibration::oneOfTypes;

constexpr unsigned kLastChannel = 72;
// Reads clamp a larger gain code to 7, while setRawCalConstants refuses it.
constexpr std::uint32_t kLastGainCode = 7;

// Where a card type keeps one raw value: a signed byte times 16, or a
// 12-bit field of a whole byte and a nibble.
struct RawField {
  // Both split kinds hold 12 bits but cut them differently: Split516 keeps the low eight bits in
  // the whole byte and the top four in the nibble, Split22 the high eight in the byte and the low
  // four in the nibble.
  enum Kind : std::uint8_t { Byte, Split516, Split22 } kind;
  std::size_t at;      // the byte (Byte), the low byte (Split516) or the high byte (Split22)
  std::size_t nibble;  // the byte holding the nibble
  bool highNibble;
};

struct RawLayout {
  RawField gain, offset;
};

// Maps card type, channel index, gain code and polarity to byte positions, for reading and writing
// alike. With r = 2, code 3 and bipolar, k is 32 + 6 + 1 = 39, so type 9 has its gain at 136 and
// its offset at 264. Type 11 ignores polarity, type 12 the gain code, and types 14 and 21 both. An
// unlisted type has no layout.
std::optional<RawLayout> rawLayout(std::uint8_t type, unsigned r, std::uint32_t code, bool bipolar) {
  const std::size_t k = 16 * r + 2 * code + (bipolar ? 1 : 0);
  const std::size_t b = bipolar ? 1 : 0;
  using F = RawField;
  if (oneOfTypes(type, {9, 19})) return RawLayout{{F::Byte, 97 + k, 0, false}, {F::Byte, 225 + k, 0, false}};
  if (oneOfTypes(type, {10, 20})) return RawLayout{{F::Byte, 95 + k, 0, false}, {F::Byte, 223 + k, 0, false}};
  if (type == 11) return RawLayout{{F::Byte, 382 + 8 * r + code, 0, false}, {F::Byte, 446 + 8 * r + code, 0, false}};
  if (type == 12) return RawLayout{{F::Byte, 46 + 2 * r + b, 0, false}, {F::Byte, 62 + 2 * r + b, 0, false}};
  if (oneOfTypes(type, {14, 21})) return RawLayout{{F::Byte, 1161 + r, 0, false}, {F::Byte, 1169 + r, 0, false}};
  // Gain and offset share the nibble byte at 341 + k, with the gain in the high half and the
  // offset in the low half.
  if (isMain516(type)) return RawLayout{{F::Split516, 85 + k, 341 + k, true}, {F::Split516, 213 + k, 341 + k, false}};
  if (oneOfTypes(type, {22, 25})) return RawLayout{{F::Split22, 598 + k, 854 + k, true}, {F::Split22, 726 + k, 854 + k, false}};
  return std::nullopt;
}

std::uint8_t nibbleOf(const Image& image, const RawField& f) {
  return f.highNibble ? image[f.nibble] >> 4 : image[f.nibble] & 0xF;
}

// Moves bit 11 up to the sign bit and shifts back arithmetically: 0xFFE becomes -2.
std::int32_t signExtend12(std::uint32_t v) { return static_cast<std::int32_t>(v << 20) >> 20; }

// Returns the deviation in constant units for each kind. A Byte of 0xFD is -3 and reads as -48. A
// Split516 byte 0x34 with nibble 0xF and a Split22 byte 0xF3 with nibble 4 both make 0xF34, which
// is -204.
std::int32_t readRaw(const Image& image, const RawField& f) {
  switch (f.kind) {
    case RawField::Byte: return static_cast<std::int8_t>(image[f.at]) * 16;
    case RawField::Split516: return signExtend12(std::uint32_t{nibbleOf(image, f)} << 8 | image[f.at]);
    case RawField::Split22: return signExtend12(std::uint32_t{image[f.at]} << 4 | nibbleOf(image, f));
  }
  return 0;
}

// Not the plain mirror of readRaw: for the Byte kind the caller must already have divided by 16,
// while the split kinds take the full 12-bit value.
void writeRaw(Image& image, const RawField& f, std::int32_t value) {
  const auto v = static_cast<std::uint32_t>(value);
  const auto setNibble = [&](std::uint32_t n) {
    std::uint8_t& byte = image[f.nibble];
    // Keeps the other half of the byte, because it belongs to the other value of the pair.
    byte = static_cast<std::uint8_t>(f.highNibble ? (byte & 0x0F) | (n & 0xF) << 4 : (byte & 0xF0) | (n & 0xF));
  };
  switch (f.kind) {
    case RawField::Byte: image[f.at] = static_cast<std::uint8_t>(v); break;
    case RawField::Split516:
      image[f.at] = static_cast<std::uint8_t>(v);
      setNibble(v >> 8);
      break;
    case RawField::Split22:
      image[f.at] = static_cast<std::uint8_t>(v >> 4);
      setNibble(v);
      break;
  }
}

Image& moduleImageOf(Unit& unit, unsigned channel) { return imageStore(unit).images[bankOfChannel(channel)][0]; }

// Channel 0 is caught first, since 0 - 1 would wrap in unsigned arithmetic and give index 7.
unsigned indexInBank(unsigned channel) { return channel == 0 ? 0 : (channel - 1) % 8; }

// Compares the option image's header with the copy the module image holds from moduleOffset on.
// Equal bytes mean the host was calibrated with this card's header. The bank is checked before it
// indexes the store.
bool headerMatches(Unit& unit, unsigned bank, std::size_t moduleOffset) {
  const ImageStore& store = imageStore(unit);
  if (bank >= image::kBanks) return false;
  const Image& module = store.images[bank][0];
  const Image& option = store.images[bank][1];
  // An option image without an identification has no header to match.
  if (imageIdentification(option) == 0) return false;
  return std::equal(option.begin(), option.begin() + image::kHeaderBytes, module.begin() + moduleOffset);
}

}  // namespace

std::uint32_t rawCalConstants(Unit& unit, unsigned channel, std::uint32_t gainCode, bool bipolar, std::uint16_t& gain,
                              std::int16_t& offset) {
  const std::uint8_t type = cardType(unit, bankOfChannel(channel), false);
  // Set before the type check, so the outputs are defined even when the call fails. Types without
  // a layout return these neutral values with success.
  gain = cal::kUnityGain;
  offset = 0;
  if (type == 0) return cal::kBadChannel;
  const CalibrationSwitches& switches = engineOf(unit).calibration;
  if (type == 254) {
    gain = switches.bypassGain;
    offset = switches.bypassOffset;
    return 0;
  }
  const std::optional<RawLayout> layout = rawLayout(type, indexInBank(channel), std::min(gainCode, kLastGainCode), bipolar);
  if (!layout) return 0;
  const Image& image = moduleImageOf(unit, channel);
  // The stored value is a deviation from unity: a Byte of 5 adds 80 to kUnityGain.
  gain = static_cast<std::uint16_t>(cal::kUnityGain + readRaw(image, layout->gain));
  offset = static_cast<std::int16_t>(readRaw(image, layout->offset));
  return 0;
}

// Checks everything before it stores anything, so a refused call leaves the image and the switches
// unchanged. Writes are refused while an acquisition is armed.
std::uint32_t setRawCalConstants(Unit& unit, unsigned channel, std::uint32_t gainCode, bool bipolar,
                                 std::uint16_t gain, std::int16_t offset) {
  if (channel == 0 || channel > kLastChannel) return cal::kBadChannel;
  if (gainCode > kLastGainCode) return cal::kBadGain;
  if (acquisitionArmed(unit)) return cal::kArmed;
  const std::uint8_t type = cardType(unit, bankOfChannel(channel), false);
  Tremolux& engine = engineOf(unit);
  const std::optional<RawLayout> layout = rawLayout(type, indexInBank(channel), gainCode, bipolar);
  // Type 28 has no layout here: its values are range-checked like a byte card's and then accepted
  // without being stored. Type 252 is accepted with no check of the values.
  const bool byteType = (layout && layout->gain.kind == RawField::Byte) || type == 28;
  if (byteType) {
    // Converts to steps of 16. 32'760 is unity less half a step, so a gain of 32'775 still gives 0
    // and 32'776 gives 1. The offset gets the same half step through + 8.
    const std::int32_t g = (std::int32_t{gain} - 32'760) / 16, o = (std::int32_t{offset} + 8) / 16;
    if (g < -128 || g > 127 || o < -128 || o > 127) return cal::kOutOfRange;
    if (layout) {
      writeRaw(moduleImageOf(unit, channel), layout->gain, g);
      writeRaw(moduleImageOf(unit, channel), layout->offset, o);
    }
  } else if (layout) {
    // The span of a signed 12-bit field, -2048 to 2047, taken around 0 for the offset and around
    // 32'768 for the gain.
    if (offset < -2048 || offset > 2047 || gain < 30'720 || gain > 34'815) return cal::kOutOfRange;
    writeRaw(moduleImageOf(unit, channel), layout->gain, std::int32_t{gain} - cal::kUnityGain);
    writeRaw(moduleImageOf(unit, channel), layout->offset, offset);
  } else if (type == 254) {
    engine.calibration.bypassGain = gain;
    engine.calibration.bypassOffset = offset;
  } else if (type != 252) {
    return cal::kBadChannel;
  }
  // Reached on success alone; it marks the acquisition set-up as needing to be redone with the new
  // values.
  engine.acq.reconfigure = true;
  return 0;
}

// Looks up the reference DAC value by card type, then lets a matching override replace it. Types
// outside the two groups yield 0 unless overridden.
std::uint16_t lsDacConstant(Unit& unit, unsigned channel, std::uint32_t gainCode, bool bipolar) {
  const unsigned bank = bankOfChannel(channel);
  const std::uint8_t type = cardType(unit, bank, false);
  const Image& image = imageStore(unit).images[bank][0];
  const bool logged = calibration::vxdCalLog(unit);
  const unsigned b = bipolar ? 1 : 0;
  std::uint16_t value = 0;
  if (isMain516(type)) {
    value = image[bipolar ? 58 : 59];
    if (logged) unit.log().print(calibration::kCalLog, "lsDacConstant(tqm516,ch%u,r%u,b%u)=%u\n", channel, gainCode, b, value);
  } else if (oneOfTypes(type, {22, 25})) {
    // Widens a stored byte to the DAC's range in steps of 16 above 2048: a byte of 10 gives 2208.
    value = static_cast<std::uint16_t>(image[68 + (bipolar ? 1 : 0) + 2 * std::min(gainCode, kLastGainCode)] * 16 + 2048);
    if (logged) unit.log().print(calibration::kCalLog, "lsDacConstant(tqm10A,ch%u,r%u,b%u)=%u\n", channel, gainCode, b, value);
  }
  const CalibrationSwitches& switches = engineOf(unit).calibration;
  // This key names a bank, not a channel as dacOverride does. Bank 1, code 2, bipolar gives (2 |
  // 16) * 16 + 1 = 0x121. Bank 0, code 0, unipolar is key 0, a real setting, so the separate
  // referenceDacSet flag is needed to tell it from no override.
  const auto key = static_cast<std::uint16_t>((gainCode | bank << 4) << 4 | (bipolar ? 1 : 0));
  if (switches.referenceDacSet && switches.referenceDacKey == key) {
    value = switches.referenceDacValue;
    if (logged) unit.log().print(calibration::kCalLog, "lsDacConstant(override,ch%u,r%u,b%u)=%u\n", channel, gainCode, b, value);
  }
  return value;
}

// Returns true and fills byte only when the option card's image holds static DAC values in use;
// otherwise byte keeps what the caller put there, which optionDac relies on.
bool dacConstant(Unit& unit, unsigned channel, std::uint32_t gainCode, bool bipolar, std::uint8_t& byte) {
  const unsigned bank = bankOfChannel(channel);
  const std::uint8_t option = cardType(unit, bank, true);
  const Image& image = imageStore(unit).images[bank][1];
  const std::size_t d = std::min(effectiveGain(unit, channel, gainCode, bipolar), kLastGainCode);
  const std::size_t r = indexInBank(channel);
  std::size_t flag = 0, table = 0;
  const char* card = nullptr;  // as the log names it
  if (option == 6) {
    flag = 188;
    table = 189;
    card = "tqm11static";
  } else if (oneOfTypes(option, {7, 8, 23, 24})) {
    flag = 356;
    table = 357;
    card = "tqm12static";
  } else {
    return false;
  }
  const bool logged = calibration::vxdCalLog(unit);
  // The byte just before the table switches it on; zero sends the generic chain to its computed
  // DAC code.
  if (image[flag] == 0) {
    if (logged) unit.log().print(calibration::kCalLog, "dacConstant(%s)=not using static dac\n", card);
    return false;
  }
  // Stored bytes are signed distances from the centre. Subtracting 128 with 8-bit wrap turns 0
  // into 128 and 5 into 133, which the log shows as 133(5).
  byte = static_cast<std::uint8_t>(image[table + 7 * r + d] - 128);
  if (logged) {
    unit.log().print(calibration::kCalLog, "dacConstant(%s,ch%u,g%u,b%u)=%u(%d)\n", card, channel, gainCode,
                     bipolar ? 1u : 0u, unsigned{byte}, byte - 128);
  }
  return true;
}

// Decides between the two chains in getCalConstants: true needs a /516 main unit whose header copy
// at byte 72 equals the option card's header.
bool optionCalValid(Unit& unit, unsigned bank) {
  return isMain516(cardType(unit, bank, false)) && headerMatches(unit, bank, 72);
}

// The same test for card types 22 and 25, whose header copy starts one byte later, at 73.
bool xpCalValid(Unit& unit, unsigned bank) {
  return oneOfTypes(cardType(unit, bank, false), {22, 25}) && headerMatches(unit, bank, 73);
}

}  // namespace drivers::portable::tremolux
