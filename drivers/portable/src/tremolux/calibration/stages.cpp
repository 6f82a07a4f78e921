// The stage values of the calibration chains, each from the image that
// holds its deviations (offsets are those of the bank's module image unless
// another image is named).
#include "calibration/stages.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "drivers/portable/tremolux/calibration.h"
#include "drivers/portable/tremolux/cards.h"

namespace drivers::portable::tremolux::calibration {
namespace {

// Full scale of the bridge trims: a stored 1,311 is 1,311 / 131,072, or 100,021 in the scaled
// form.
constexpr std::int64_t kBridgeSpan = std::int64_t{1} << 17;
constexpr std::int64_t kInputOffsetStep = -20'339;  // -0.0020339 V, scaled
constexpr std::int64_t kInputOffsetSpan = std::int64_t{1} << 14;
constexpr std::int64_t kMilli = 1'000;

// A bank beyond the last is clamped to the last one, so the index stays within the store.
const Image& imageOf(Unit& unit, unsigned bank, bool option) {
  return imageStore(unit).images[std::min(bank, image::kBanks - 1)][option ? 1 : 0];
}

// Nominal gains come multiplied by 1,000, so 200 becomes 2,000,000, a gain of 0.2.
Scaled nominalFactor(std::int64_t nominal) { return ratio(nominal, kMilli); }

// Where a type-22 or type-25 module keeps its copy of the option card's
// header.
constexpr std::size_t kModuleHeaderCopy = 73;

// The 13 header bytes from `at`, "%02x" each.
std::string headerText(const ImageFields& image, std::size_t at) {
  std::string text;
  for (std::size_t k = 0; k < image::kHeaderBytes; ++k) {
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02x", image.u8(at + k));
    text += hex;
  }
  return text;
}

std::uint8_t blockByte(const ChannelContext& c, std::size_t offset) {
  return channelBlockByte(c.unit, c.channel, false, offset);
}

}  // namespace

bool oneOfTypes(std::uint8_t type, std::initializer_list<std::uint8_t> types) {
  return std::find(types.begin(), types.end(), type) != types.end();
}

bool isMain516(std::uint8_t type) { return oneOfTypes(type, {15, 17, 26, 27}); }

// Channel 9 gives bank 1 and r 0; channel 0 gives bank 0 and r 0. The card types are those
// cardType reports, so under the expansion bypass a bank above 0 has module 254 and no option. The
// image members refer to the unit's store rather than copying it, so a context must not outlive
// the unit's engine.
ChannelContext::ChannelContext(Unit& u, unsigned ch, std::uint32_t code, bool bip)
    : unit(u),
      channel(ch),
      bank(bankOfChannel(ch)),
      r(ch == 0 ? 0 : (ch - 1) % 8),
      gainCode(code),
      bipolar(bip),
      module(cardType(u, bankOfChannel(ch), false)),
      option(cardType(u, bankOfChannel(ch), true)),
      main(cardType(u, 0, false)),
      moduleImage(imageOf(u, bankOfChannel(ch), false)),
      optionImage(imageOf(u, bankOfChannel(ch), true)),
      mainImage(imageOf(u, 0, false)) {
  // Stays 0 when nominalGain refuses, so nominal is then 0 and dividing by it gives -1;
  // nominalResult tells the two cases apart.
  std::uint32_t gain = 0;
  nominalResult = nominalGain(u, ch, code, bip, gain);
  nominal = gain;
  halfRange = tremolux::halfRange(u, ch, code, bip);
  bypassed = imageStore(u).expansionBypass;
  optionStage = (option != 0 && !bypassed) || engineOf(u).optionCalibration;
}

// Undoes the nominal gain: 10,000 at full range gives 0.1, and 2,000 at half range gives 2,000 /
// 2,000 = 1.0. Types 14 and 21 keep 1.0 because nominalGain refuses them, and their nominal of 0
// would turn the ratio into -1.
Stage voltageConversion(const ChannelContext& c) {
  Stage s;
  s.o = c.bipolar ? 0 : kFiveVolts;
  if (!oneOfTypes(c.module, {14, 21})) s.g = ratio(kMilli * (c.halfRange ? 2 : 1), c.nominal);
  return s;
}

// Bank 0 does not pass through the port and gets the identity stage. For the other banks the
// deviations come from bank 0's module image, not from their own. A main type without a branch
// keeps both deviations at 0, which again gives gain 1.0 and offset 0.
Stage expansionPort(const ChannelContext& c) {
  if (c.bank == 0) return {};
  const ImageFields& m = c.mainImage;
  std::int64_t gain = 0, offset = 0;
  if (isMain516(c.main)) {
    gain = m.s16(54);
    offset = m.s16(56);
  } else if (oneOfTypes(c.main, {9, 19})) {
    // A signed high byte and an unsigned low byte form 16 bits, then a quarter is taken,
    // truncating toward zero: bytes 1 and 4 give 260 / 4 = 65.
    gain = (std::int64_t{m.s8(95)} * 256 + m.u8(360)) / 4;
    offset = (std::int64_t{m.s8(96)} * 256 + m.u8(361)) / 4;
  } else if (c.main == 252) {
    return {m.real(341), m.real(345)};
  }
  return {deviationGain(gain), deviationOffset(offset)};
}

Stage expansionCard(const ChannelContext& c, CalLog& log) {
  if (!oneOfTypes(c.module, {22, 25})) return {};
  // The headers are printed before the validity check, so the log also shows them for a card whose
  // values are then not used.
  if (log.vxd()) {
    // The two headers xpCalValid compares: the module's copy of its
    // option card's header, and the card's own.
    log.out().print(kCalLog, "sysCalHeader: %s\n", headerText(c.moduleImage, kModuleHeaderCopy).c_str());
    log.out().print(kCalLog, "optCardHeader: %s\n", headerText(c.optionImage, 0).c_str());
  }
  if (!xpCalValid(c.unit, c.bank)) return {};
  const std::size_t s = optionBlockSelect(c.unit, c.channel);
  // Each channel has 32 bytes, with 4 to a gain code and 2 to a polarity; s picks within the pair.
  // For r 1, code 2 and bipolar, k is 2 x (1 + 16 + 4) = 42, so the gain is at 128 + s.
  const std::size_t k = 2 * ((c.bipolar ? 1 : 0) + 16 * c.r + 2 * c.gainCode);
  const std::int64_t gain = std::int64_t{c.moduleImage.s8(86 + s + k)} * 8;
  const std::int64_t offset = std::int64_t{c.moduleImage.s8(342 + s + k)} * 8;
  if (log.vxd()) {
    log.out().print(kCalLog, "   %u:new xpgcv(16-bit) = %d\n", log.next(), static_cast<int>(gain));
    log.out().print(kCalLog, "   %u:new xpocv(16-bit)= %d\n", log.next(), static_cast<int>(offset));
  }
  return {deviationGain(gain), deviationOffset(offset)};
}

// Takes the gain code and polarity as arguments, so a caller can ask for a setting other than the
// context's own; the half range is worked out again for that setting.
Stage levelShift(const ChannelContext& c, std::uint32_t gainCode, bool bipolar) {
  const bool hr = tremolux::halfRange(c.unit, c.channel, gainCode, bipolar);
  const ImageFields& m = c.moduleImage;
  // Types 22 and 25 keep their half-range fields 4 bytes further on: a bipolar gain is at 22, or
  // at 26 in half range.
  const std::size_t half = hr ? 4 : 0;
  std::int64_t gain = 0, offset = 0;
  if (bipolar) {
    if (oneOfTypes(c.module, {9, 10, 19, 20})) {
      offset = std::int64_t{m.s8(77)} * 64;
    } else if (isMain516(c.module)) {
      gain = m.s16(16);
      offset = m.s16(20);
    } else if (oneOfTypes(c.module, {22, 25})) {
      gain = m.s16(22 + half);
      offset = m.s16(30 + half);
    } else if (c.module == 252) {
      return {kOne, m.real(269) + kFiveVolts};
    }
  } else if (isMain516(c.module)) {
    gain = m.s16(14);
    offset = m.s16(18);
  } else if (oneOfTypes(c.module, {22, 25})) {
    gain = m.s16(20 + half);
    offset = m.s16(28 + half);
  }
  // Half range halves the gain before the deviation is applied, and bipolar input is shifted up by
  // 5 V. Types with no stored deviation arrive here with zeros and get just these nominal values.
  return {deviationGain(gain, hr ? kOne / 2 : kOne), deviationOffset(offset) + (bipolar ? kFiveVolts : 0)};
}

// Combines the nominal gain with the trims stored for this channel and code. The types differ in
// whether the gain byte is signed and in its step (64 or 256), so a new type needs its own branch;
// without one it gets the nominal gain and no offset.
Stage moduleStage(const ChannelContext& c) {
  const ImageFields& m = c.moduleImage;
  const std::size_t r = c.r, code = c.gainCode, bip = c.bipolar ? 1 : 0;
  std::int64_t gain = 0, offsetValue = 0;
  if (oneOfTypes(c.module, {9, 10, 19, 20})) {
    gain = std::int64_t{m.u8(13 + 4 * r + code)} * 64;
    std::int64_t v = m.s8(45 + 4 * r + code);
    // Positive bytes are taken as values 256 lower, so v runs from -255 to 0 and the offset is
    // never negative: a byte of 100 becomes -156, then 49,920, or 952,148 scaled.
    if (v > 0) v -= 256;
    offsetValue = v * -320;
  } else if (c.module == 11) {
    // Each code has two gain bytes, and block byte 8 chooses between them: for r 0 and code 0, a
    // zero there reads 13 and anything else reads 14.
    const std::size_t at = 14 + 16 * r + 2 * code - (blockByte(c, 8) == 0 ? 1 : 0);
    gain = std::int64_t{m.s8(at)} * 256;
    offsetValue = std::int64_t{m.s8(141 + 8 * r + code)} * 64;
  } else if (c.module == 12) {
    gain = std::int64_t{m.u8(13 + 2 * r + bip)} * 64;
    offsetValue = std::int64_t{m.s8(29 + 2 * r + bip)} * -320;
  } else if (c.module == 252) {
    const std::size_t at = 4 * (4 * r + code);
    return {mul(nominalFactor(c.nominal), m.real(13 + at)), m.real(141 + at)};
  }
  // The offset is a plain fraction of 2^19, without the -5 V factor that deviationOffset applies.
  return {deviationGain(gain, nominalFactor(c.nominal)), ratio(offsetValue, kDeviationSpan)};
}

// Treats the module as trimmed stages in series, each with its own gain and offset, selected by
// the settings in the channel's block. The returned gain is the reciprocal of their product, while
// the offsets are carried through the stages one after another.
Stage bridgeStage(const ChannelContext& c) {
  const ImageFields& m = c.moduleImage;
  const std::size_t r = c.r;
  const std::uint8_t b8 = blockByte(c, 8), b9 = blockByte(c, 9);
  // Polarity and three settings form a 4-bit index into 16 entries per channel. Bipolar with byte
  // 11 set and r 2 gives 1 + 8 + 32 = 41, so the gain trim is at 863 and the offset trim at 607.
  const std::size_t k = ((c.bipolar ? 1u : 0u) | (blockByte(c, 13) == 1 ? 2u : 0u) | (blockByte(c, 12) == 1 ? 4u : 0u) |
                         (blockByte(c, 11) == 1 ? 8u : 0u)) +
                        16 * r;
  const auto trim = [](std::int64_t v) { return ratio(v, kBridgeSpan); };
  const Scaled g1 = kOne + trim(m.s16(781 + 2 * k)), o1 = -trim(m.s16(525 + 2 * k));
  const std::size_t i = blockByte(c, 14) + 3 * r;
  const Scaled g2 = kOne + trim(m.s8(1137 + i)), o2 = -trim(m.s8(1113 + i));
  const Scaled g3 = kOne + trim(m.s16(317 + 26 * r + 2 * b9)), o3 = -trim(m.s16(109 + 26 * r + 2 * b9));
  const std::size_t u = b8 + 4 * r;
  const Scaled g4 = kOne + trim(m.s8(77 + u)), o4 = -trim(m.s16(13 + 2 * u));
  Scaled gs = kOne, os = 0;
  if (blockByte(c, 2) == 0 && blockByte(c, 1) != 4 && blockByte(c, 10) == 0) {
    // The stored word is a deviation from 1.0: 0 gives exactly 1.0 and 16,384 gives 1.5.
    gs = ratio(std::int64_t{m.s16(1081 + 2 * r)} + 0x8000, 0x8000);
    os = -div(ratio(m.s16(1097 + 2 * r), 6554), gs);
  }
  Scaled range = nominalFactor(c.nominal);
  for (std::uint8_t step = 0; step < b8 && step < 3; ++step) range /= 10;
  const Scaled g = div(kOne, mul(mul(mul(mul(g4, g3), g2), g1), gs));
  // Works from the innermost stage outward: each offset is added before the division by the next
  // gain, so the order of the terms cannot be changed.
  const Scaled o = o1 + div(o2 + div(o3 + div(mul(o4, range), g3), g2), g1) + os;
  return {g, o};
}

Stage tqm18Stage(const ChannelContext& c) {
  if (c.bypassed) return {};
  const ImageFields& m = c.moduleImage;
  const std::size_t h = blockByte(c, 1), l = blockByte(c, 3);
  // Gain code 8 has a high-pass factor of its own at 3062, whatever block byte 1 says; other codes
  // take the factor which that byte selects.
  const Scaled highPass = m.real(c.gainCode == 8 ? 3062 : 3050 + 4 * h);
  const Scaled lowPass = m.real(3038 + 4 * l), gainTrim = m.real(3066 + 4 * c.gainCode), all = m.real(3102);
  const Scaled nominal = nominalFactor(c.nominal);
  const Scaled g = mul(mul(mul(mul(nominal, highPass), lowPass), gainTrim), all);
  constexpr std::uint32_t kLog = logcat::kCalibration | logcat::kParams;
  // Checked first so that the decimal texts are built only when they will be logged.
  if (c.unit.log().enabled(kLog)) {
    c.unit.log().print(kLog, "gainConstant=%s", text(nominal).c_str());
    c.unit.log().print(kLog, "Tqm18 Gain=%s hpf=%s lpf=%s gn=%s all=%s", text(g).c_str(), text(highPass).c_str(),
                       text(lowPass).c_str(), text(gainTrim).c_str(), text(all).c_str());
  }
  return {g, 0};
}

OptionSide optionModuleSide(const ChannelContext& c) {
  const ImageFields& m = c.moduleImage;
  const std::size_t r = c.r;
  std::int64_t lg = 0, gi = 0, ho = 0;
  if (oneOfTypes(c.module, {9, 10, 19, 20})) {
    lg = std::int64_t{m.s8(78 + r)} * 64;
    gi = std::int64_t{m.s8(86 + r)} * 64;
    ho = std::int64_t{m.s8(94)} * 64;
  } else if (isMain516(c.module)) {
    lg = m.s16(38 + 2 * r);
    gi = m.s16(22 + 2 * r);
  } else if (oneOfTypes(c.module, {22, 25})) {
    lg = m.s16(52 + 2 * r);
    gi = m.s16(36 + 2 * r);
  } else if (c.module == 252) {
    return {m.real(273 + 4 * r), m.real(305 + 4 * r), m.real(337)};
  }
  // A stored input offset of 16,384 stands for -20,339 scaled, or -0.0020339 V. The product of a
  // 16-bit field and the step fits 64 bits, so it needs no wide arithmetic.
  return {deviationGain(lg), gi * kInputOffsetStep / kInputOffsetSpan, deviationOffset(ho)};
}

Stage optionCard(const ChannelContext& c) {
  const ImageFields& o = c.optionImage;
  // The card's tables are indexed by the effective code, not the requested one: a type-22 module
  // asked for code 7 uses entry 6. The nominal gain below is looked up for that same code.
  const std::size_t r = c.r, d = effectiveGain(c.unit, c.channel, c.gainCode, c.bipolar);
  const std::size_t s = optionBlockSelect(c.unit, c.channel);
  std::uint32_t nominalD = 0;
  nominalGain(c.unit, c.channel, static_cast<std::uint32_t>(d), c.bipolar, nominalD);
  std::int64_t gain = 0, offset = 0;
  if (c.option == 6) {
    gain = std::int64_t{o.u8(13 + 7 * r + d)} * 64;
    offset = std::int64_t{o.s16(69 + 14 * r + 2 * d)} * 64;
  } else if (oneOfTypes(c.option, {7, 8, 23, 24})) {
    // Two selections per code and seven codes per channel: r 1, d 2 and s 1 read the gain at 13 +
    // 14 + 4 + 1 = 32 and the offset at 125 + 28 + 8 + 2 = 163.
    gain = std::int64_t{o.u8(13 + 14 * r + 2 * d + s)} * 64;
    offset = std::int64_t{o.s16(125 + 28 * r + 4 * d + 2 * s)} * 64;
  } else if (c.option == 18) {
    gain = o.s16(14 + 4 * d + 16 * r + 2 * s);
    offset = o.s16(142 + 4 * d + 16 * r + 2 * s);
  } else if (c.option == 255) {
    return {mul(nominalFactor(nominalD), o.real(13 + 4 * d + 28 * r)), o.real(237 + 4 * d + 28 * r)};
  }
  return {deviationGain(gain, nominalFactor(nominalD)), deviationOffset(offset)};
}

}  // namespace drivers::portable::tremolux::calibration
