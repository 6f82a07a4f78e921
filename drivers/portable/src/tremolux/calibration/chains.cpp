// getCalConstants: a channel's gain and offset constants and its option DAC
// byte, through the generic chain (voltage conversion, expansion port,
// expansion card, level shift and the module or option stage) or, on a
// /516 main unit whose option card matches its calibration header, the
// chain over the calibration the boot flash holds.
#include <array>

#include "calibration/cal_log.h"
#include "calibration/stages.h"
#include "drivers/portable/tremolux/calibration.h"
#include "drivers/portable/tremolux/flash.h"

namespace drivers::portable::tremolux {
namespace {

using namespace calibration;

// Two flag bits, and both must be set to force the generic chain; one of them alone still lets a
// matching /516 unit use chain516.
constexpr std::uint32_t kGenericChainOnly = 0x1000040;
constexpr std::uint8_t kBypassedModule = 254;  // an expansion bank under the bypass switch
constexpr Scaled kDacStep = 20'339;  // 0.0020339 V, the option DAC's full step
// The code for 0 V: codes below it give a negative DAC voltage, codes above it a positive one.
constexpr std::uint32_t kOptionDacCenter = 128;

// The correction the signal processor applies: dspg is a gain factor, dspo an offset in converter
// counts, both still scaled. The defaults mean no correction and a centred DAC.
struct Chain {
  Scaled dspg = kOne, dspo = 0;
  std::uint8_t dac = kOptionDacCenter;
};

struct OptionDac {
  Scaled volts = 0;
  std::uint8_t byte = kOptionDacCenter;
};

// The option card's offset DAC: its stored byte, or the code that cancels
// the offsets before the card.
OptionDac optionDac(const ChannelContext& c, const Stage& ep, const OptionSide& op, const Stage& ob) {
  // dacConstant fills the byte only when it returns true, so a card without a stored byte keeps
  // the centre code here. With a stored byte, volts stays 0.
  OptionDac result;
  if (dacConstant(c.unit, c.channel, c.gainCode, c.bipolar, result.byte) || !oneOfTypes(c.option, {6, 7, 8, 23, 24})) {
    return result;
  }
  // The level shift is taken at gain code 0, bipolar, whatever the channel's own settings are.
  const Stage ls0 = levelShift(c, 0, true);
  // Each stage maps input to input * g + o, so this walks back from 5 V, taking off an offset and
  // then dividing by the gain, stage by stage. The result is the DAC voltage that cancels the
  // offsets. The order must mirror the one in which genericChain builds bp.o.
  const Scaled x = div(div(div(div(kFiveVolts - ep.o, ep.g) - ls0.o, ls0.g) - op.opoo, op.opg) - ob.o, ob.g) - op.opio;
  // Rounds to the nearest of 128 codes per step, centred on 128. For x = 10'000 (0.001 V) this
  // gives 3'893'561 / 20'339 = 191. One full step up would be 256 and is clamped to 255.
  std::int64_t code = ((x + kDacStep) * 128 + kDacStep / 2) / kDacStep;
  code = code < 0 ? 0 : code > 255 ? 255 : code;
  result.byte = static_cast<std::uint8_t>(code);
  // Recomputed from the clamped code, so the chain corrects for what the DAC can put out and not
  // for the ideal x. Code 191 gives 63 * 20'339 / 128 = 10'010.
  result.volts = (code - 128) * kDacStep / 128;
  if (vxdCalLog(c.unit)) {
    c.unit.log().print(kCalLog, "dacConstant(dynamic)=%u(%d)\n", static_cast<unsigned>(code), static_cast<int>(code - 128));
  }
  return result;
}

// Collects a gain and offset per stage, then inverts their product. The log calls share one
// running number, so moving one renumbers the lines after it.
Chain genericChain(const ChannelContext& c, CalLog& log) {
  const Stage vc = voltageConversion(c), ep = expansionPort(c);
  const Stage ls = levelShift(c, c.gainCode, c.bipolar);
  log.line("adg", kCountsPerVolt, 1);
  log.line("ado", 0);
  log.stage("vcg", "vco", vc);
  log.stage("lsg", "lso", ls);
  // expansionCard receives the log, so the place of this call fixes where its own lines fall in
  // the numbering.
  const Stage xp = expansionCard(c, log);
  log.stage("xpg", "xpo", xp);
  log.stage("epg", "epo", ep);
  Chain chain;
  Stage bp;
  if (c.optionStage) {
    const OptionSide op = optionModuleSide(c);
    const Stage ob = optionCard(c);
    const OptionDac dac = optionDac(c, ep, op, ob);
    log.line("opg", op.opg);
    log.line("opio", op.opio);
    log.line("opoo", op.opoo);
    log.stage("obg", "obo", ob);
    log.line("dac", dac.volts);
    bp.g = mul(op.opg, ob.g);
    // The input offset and the DAC act before the card and pass through both gains; ob.o passes
    // through opg alone, and opoo is added last.
    bp.o = mul(mul(op.opio + dac.volts, ob.g) + ob.o, op.opg) + op.opoo;
    chain.dac = dac.byte;
  } else if (oneOfTypes(c.module, {14, 21})) {
    bp = bridgeStage(c);
  } else if (c.module == 28) {
    bp = tqm18Stage(c);
  } else {
    bp = moduleStage(c);
  }
  log.stage("bpg", "bpo", bp);
  // The reciprocal of the whole path's gain: a path that amplifies by 1.25 gets a dspg of 0.8.
  chain.dspg = div(kOne, mul(mul(mul(mul(bp.g, ls.g), xp.g), ep.g), vc.g));
  // Refers 5 V back through the stages in reverse order. With unity gains and no other offsets, a
  // bp.o of 4.99 V leaves 0.01 V, which the next line turns into counts.
  const Scaled referred = div(div(div(div(kFiveVolts - ep.o, ep.g) - xp.o, xp.g) - ls.o, ls.g) - bp.o, bp.g);
  chain.dspo = mul(div(referred, vc.g) - vc.o, kCountsPerVolt);
  return chain;
}

// The /516 chain: the system calibration of the boot flash (the page and
// base address the module image names), one gain and one offset deviation
// per channel, polarity, gain code and option selector.
Chain chain516(const ChannelContext& c, CalLog& log) {
  const Stage vc = voltageConversion(c), ep = expansionPort(c);
  const std::uint16_t base = c.moduleImage.u16(69);
  const unsigned page = c.moduleImage.u8(68);
  // Entries are two bytes: two selectors, two polarities, eight gain codes and so 64 bytes per
  // channel. For r = 2, code 3, bipolar and selector 1 the address is base + 4 + 128 + 24 + 2 =
  // base + 158. Eight channels fill 512 bytes, which is why the offsets are read at + 512.
  const auto at = static_cast<std::uint16_t>(base + 4 * (c.bipolar ? 1 : 0) + 64 * c.r + 8 * c.gainCode +
                                             2 * optionBlockSelect(c.unit, c.channel));
  std::array<std::uint8_t, 2> gainBytes{}, offsetBytes{};
  dspFlashRead(c.unit, at, page, gainBytes);
  dspFlashRead(c.unit, static_cast<std::uint16_t>(at + 512), page, offsetBytes);
  const auto gain = static_cast<std::int16_t>(gainBytes[0] | gainBytes[1] << 8);
  const auto offset = static_cast<std::int16_t>(offsetBytes[0] | offsetBytes[1] << 8);
  const Scaled h = c.halfRange ? kOne / 2 : kOne;
  // The stored gain is a deviation from the nominal gain, halved for a half-range channel. Bipolar
  // adds 5 V, which the dspo formula takes off again.
  const Stage sp{deviationGain(gain, mul(h, ratio(c.nominal, 1'000))),
                 deviationOffset(offset) + (c.bipolar ? kFiveVolts : 0)};
  Chain chain;
  std::uint8_t stored = 0;
  // A static byte from the option card wins over the module image's own byte. That byte is shifted
  // by 128 with 8-bit wrap, so a stored 0 becomes the centre code 128.
  chain.dac = dacConstant(c.unit, c.channel, c.gainCode, c.bipolar, stored)
                  ? stored
                  : static_cast<std::uint8_t>(c.moduleImage.u8(476 + c.r) - kOptionDacCenter);
  if (log.vxd()) {
    log.out().print(kCalLog, "dacConstant(516System)=%u(%d)\n", chain.dac, chain.dac - static_cast<int>(kOptionDacCenter));
    log.out().print(kCalLog, "   %u:new spgcv(16-bit) = %d\n", log.next(), gain);
    log.out().print(kCalLog, "   %u:new spocv(16-bit)= %d\n", log.next(), offset);
    log.out().print(kCalLog, "   %u:new spdac(16-bit)= %u\n", log.next(), chain.dac);
  }
  log.line("adg", kCountsPerVolt, 1);
  log.line("ado", 0);
  log.stage("vcg", "vco", vc);
  log.stage("epg", "epo", ep);
  log.stage("spg", "spo", sp);
  // sp takes the place of the module, level-shift and expansion-card stages of the generic chain,
  // so those do not appear here.
  chain.dspg = div(kOne, mul(mul(sp.g, ep.g), vc.g));
  chain.dspo = mul(div(div(div(kFiveVolts - ep.o, ep.g) - sp.o, sp.g), vc.g) - vc.o, kCountsPerVolt);
  return chain;
}

// Rounds to the nearest 16-bit constant, with unity at kUnityGain. The product is formed in 128
// bits to leave room for two scaled factors. dspg must stay below 2 to fit the result.
std::uint16_t gainConstantOf(Scaled dspg) {
  const __int128 scaled = static_cast<__int128>(dspg) * cal::kUnityGain + kOne / 2;
  return static_cast<std::uint16_t>(static_cast<std::int64_t>(scaled / kOne));
}

std::int16_t offsetConstantOf(Scaled dspo) {
  // Integer division cuts toward zero, so the half must carry the sign: -2.6 becomes -3.1 and then
  // -3.
  const Scaled half = dspo < 0 ? -kOne / 2 : kOne / 2;
  return static_cast<std::int16_t>((dspo + half) / kOne);
}

}  // namespace

// Tries the cheap exits first, then the raw values, then a full chain. Errors come from an absent
// module or from the nominal gain look-up in the context.
std::uint32_t getCalConstants(Unit& unit, unsigned channel, std::uint32_t gainCode, bool bipolar, std::uint32_t flags,
                              CalConstants& constants) {
  // Reset before the first check, so an early return hands back defaults and not the caller's old
  // values.
  constants = CalConstants{};
  const std::uint8_t module = cardType(unit, bankOfChannel(channel), false);
  if (module == 0) return cal::kBadChannel;
  if (module == 253 || module == 255) return 0;
  CalLog log(unit);
  if (log.vxd()) {
    log.out().print(kCalLog, "getCalConstants: chan=%u, gain=%u, bipolar=%u, flag=%u\n", channel, gainCode,
                    bipolar ? 1u : 0u, flags);
  }
  if ((flags & 1) != 0) return 0;
  constants.staticGains = staticGains(unit, channel);
  if (engineOf(unit).calibration.raw) {
    // The result can be dropped: its one error is card type 0, which was refused above.
    rawCalConstants(unit, channel, gainCode, bipolar, constants.gain, constants.offset);
    if (!log.vxd()) return 0;
    if (module == kBypassedModule) {
      const CalibrationSwitches& bypass = engineOf(unit).calibration;
      log.out().print(kCalLog, "   %u:new rdgcv = %d\n", log.next(), int{bypass.bypassGain});
      log.out().print(kCalLog, "   %u:new rdocv = %d\n", log.next(), int{bypass.bypassOffset});
    } else {
      log.out().print(kCalLog, "   %u:new upgcv(16-bit) = %d\n", log.next(), constants.gain - int{cal::kUnityGain});
      log.out().print(kCalLog, "   %u:new upocv(16-bit)= %d\n", log.next(), int{constants.offset});
    }
    return 0;
  }
  const ChannelContext context(unit, channel, gainCode, bipolar);
  if (context.nominalResult != 0) return context.nominalResult;
  const bool system516 = optionCalValid(unit, context.bank) && (unit.Flags & kGenericChainOnly) != kGenericChainOnly;
  const Chain chain = system516 ? chain516(context, log) : genericChain(context, log);
  log.line("dspg", chain.dspg);
  log.line("dspo", chain.dspo);
  constants.gain = gainConstantOf(chain.dspg);
  constants.offset = offsetConstantOf(chain.dspo);
  constants.dac = chain.dac;
  return 0;
}

std::uint32_t getCalConstantsForOption(Unit& unit, unsigned channel, std::uint32_t gainCode, bool bipolar,
                                       CalConstants& constants) {
  const std::uint32_t result = getCalConstants(unit, channel, gainCode, bipolar, 0, constants);
  const std::uint32_t override = engineOf(unit).calibration.dacOverride;
  // The upper half of the override names a setting, the low byte its DAC code. Channel 5, code 2,
  // bipolar gives (40 | 2) * 2 + 1 = 0x55, so 0x00550090 sets 0x90. An override of 0 has the key
  // of channel 0 and so matches no real channel with a gain code up to 7.
  const std::uint32_t key = ((channel << 3 | gainCode) << 1 | (bipolar ? 1 : 0)) & 0xFFFF;
  if ((override >> 16) == key) constants.dac = static_cast<std::uint8_t>(override);
  return result;
}

}  // namespace drivers::portable::tremolux
