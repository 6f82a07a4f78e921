// The type-11 module: per channel a filter (off, tuned, or a fixed level)
// and one excitation source per bank. programType11 sends the gains and the
// per-channel selections; programType11Filters the tuning words, dividers
// and modes; programType11Excitation the excitation's DAC codes and rate.
#include <algorithm>
#include <array>

#include "drivers/portable/tremolux/expansion.h"
#include "module_internal.h"

namespace drivers::portable::tremolux {
namespace {

using modules::blockOf;
using modules::send;
using modules::signedImageByte;

// Computes the module's register values from the bank's blocks and its image's correction bytes,
// in integer arithmetic throughout. programType11 sends the gains every time, but runs the full
// filter programming only when some block is marked changed. programType11Filters works out all
// eight filters, then calls programType11Excitation, whose return value goes into the closing 0xD1
// command. A partial run, as from setType11Channels, skips the tuning words and the mode, coupling
// and on commands. The excitation reads only the first channel's block and relies on its caller to
// have selected the bank.
constexpr unsigned kN = module::kChannelsPerBank;
constexpr std::int64_t kUnit = 10'000'000;
// Block bytes and integers of type 11.
enum : std::size_t { kOn = 0, kCoupling = 1, kFrequency = 4, kMode = 8, kUntuned = 9, kLevel = 10, kKind = 11,
                     kRate = 12, kAmplitude = 16, kOffset = 20 };
// Tuning words of the fixed levels 0..4.
constexpr std::uint16_t kLevelWords[] = {0x8787, 0x9090, 0x9696, 0x9C9C, 0xA1A1};
constexpr std::int64_t kLowestFrequency = 30'000;

// These defaults describe a filter that is off. filterOf still turns the divider into its sent
// form, so 0x3FFF becomes range 1 and divider 0x2000.
struct Filter {
  std::uint16_t word = 0x8181;  // fine << 8 | coarse
  std::uint16_t divider = 0x3FFF;
  std::uint8_t mode = 0;
  std::uint8_t range = 0;
};

// Maps a code to a signed fraction scaled by kUnit: 128 gives 0 and 0 gives -10,000,000, which is
// -1.
std::int64_t frac(std::int64_t c) { return (c - 128) * 78'125; }

std::uint16_t tuningWord(Unit& unit, unsigned bank, unsigned i, std::int64_t h) {
  // Four bytes per channel, one for each band, start at image byte 205: channel 1 at 2,000,000
  // falls in band 2 and reads byte 211.
  const unsigned band = h < 500'000 ? 0 : h < 1'000'000 ? 1 : h < 10'000'000 ? 2 : 3;
  const std::int64_t e = signedImageByte(unit, bank, 205 + 4 * i + band) * 10'000'000'000 / 7'529'412;
  const std::int64_t y = e * 10 / 85;
  // Below 175 kHz the middle range's value is used: the range's own
  // expression would leave every such channel untuned.
  const std::int64_t s = (y + (h >= 1'000'000 ? 40'000'000 : 60'000'000)) * h / 1'000;
  const CodePair codes = type11TuneCodes(s, 630'000, 20 * signedImageByte(unit, bank, 237 + i));
  return static_cast<std::uint16_t>(codes.first << 8 | codes.second);
}

Filter filterOf(Unit& unit, unsigned bank, unsigned i, bool full) {
  const ModuleBlock& block = blockOf(unit, bank, i);
  // The floor also catches zero and negative settings, so the division by h / 2 below can't be by
  // zero.
  const std::int64_t h = std::max<std::int64_t>(block.integer(kFrequency), kLowestFrequency);
  Filter f;
  // Modes above 2 and levels above 4 have no setting of their own: the
  // channel's filter stays off.
  if (block[kMode] == 1) {
    // A frequency of 100,000 gives 3,000. At the lowest frequency the result is 10,000, which
    // still fits the 14 bits sendTuning writes.
    f.divider = static_cast<std::uint16_t>(150'000'000'000'000 / (h / 2) / 1'000'000);
    // In a partial run the word is only a placeholder, since sendTuning isn't called then.
    f.word = !full || block[kUntuned] != 0 ? 0xFFFF : tuningWord(unit, bank, i, h);
  } else if (block[kMode] == 2 && block[kLevel] < std::size(kLevelWords)) {
    f.mode = 2;
    f.divider = 1;
    f.word = kLevelWords[block[kLevel]];
  }
  // The range keeps the divider's lowest bit and whether it is at most 4, so it must be taken
  // before the halving below. Divider 3,000 gives range 0 and is sent as 1,500; divider 1 gives
  // range 3 and stays 1.
  f.range = static_cast<std::uint8_t>((f.divider <= 4 ? 2 : 0) | (f.divider & 1));
  f.divider = static_cast<std::uint16_t>((f.divider + 1) >> 1);
  return f;
}

// Two bits per channel: `one` when the test holds, else `other`.
std::uint16_t pairField(Unit& unit, unsigned bank, bool (*test)(const ModuleBlock&), unsigned one, unsigned other) {
  // Channel 0 takes the lowest two bits: with one = 2 and other = 1, a test that holds for channel
  // 0 alone gives 0x5556.
  std::uint16_t value = 0;
  for (unsigned i = 0; i < kN; ++i) value |= static_cast<std::uint16_t>((test(blockOf(unit, bank, i)) ? one : other) << (2 * i));
  return value;
}

void sendTuning(Unit& unit, const std::array<Filter, kN>& f) {
  auto coarse = [&](unsigned k) { return static_cast<std::uint8_t>(f[k].word & 0xFF); };
  auto fine = [&](unsigned k) { return static_cast<std::uint8_t>(f[k].word >> 8); };
  for (unsigned k = 0; k < 4; ++k) {
    // Addresses count down from 8, even for coarse and odd for fine. Each command carries an
    // address and byte for channel k, then the same address with the byte for channel k + 4:
    // coarse 0x81 at k = 0 starts 0x88, 0x18.
    const auto hi = static_cast<std::uint8_t>(8 - 2 * k), lo = static_cast<std::uint8_t>(7 - 2 * k);
    send(unit, 0xD5, {static_cast<std::uint8_t>(hi << 4 | coarse(k) >> 4), static_cast<std::uint8_t>((coarse(k) & 0xF) << 4 | hi),
                      coarse(k + 4)});
    send(unit, 0xD5, {static_cast<std::uint8_t>(lo << 4 | fine(k) >> 4), static_cast<std::uint8_t>((fine(k) & 0xF) << 4 | lo),
                      fine(k + 4)});
  }
  for (unsigned half = 0; half < 2; ++half) {
    std::array<std::uint8_t, 8> bytes{};
    modules::BitString bits(bytes);
    bits.put(0, 4);
    // Channels go 6, 4, 2, 0 in the first command and 7, 5, 3, 1 in the second. Four leading bits
    // and four groups of 15 fill the eight bytes exactly.
    for (int k = 6 + static_cast<int>(half); k >= 0; k -= 2) {
      bits.put(f[static_cast<unsigned>(k)].divider, 14);
      bits.put(half == 0 ? 1 : 0, 1);
    }
    send(unit, 0xD6, bytes);
  }
}

// The gain fields of 0xD0: two bits per channel in F1 and F3, four in F2.
std::array<std::uint8_t, 8> gainFields(std::span<const std::uint8_t, 8> gains) {
  std::uint32_t f1 = 0, f2 = 0, f3 = 0;
  for (unsigned k = 0; k < kN; ++k) {
    // An unused slot counts as gain 0, and codes above 7 get the same three fields as 0.
    const unsigned c = gains[k] == 255 ? 0 : gains[k];
    f1 |= (c < 5 || c > 7 ? 1u : 2u) << (2 * k);
    f2 |= (c < 2 || c > 7 ? 8u : (c == 4 || c == 7) ? 1u : 2u) << (4 * k);
    f3 |= (c == 0 || c == 2 || c == 5 || c > 7 ? 2u : 1u) << (2 * k);
  }
  auto byte = [](std::uint32_t v, unsigned shift) { return static_cast<std::uint8_t>(v >> shift); };
  // The byte order differs between fields: F1 and F3 go low byte first, F2 high byte first.
  return {byte(f1, 0), byte(f1, 8), byte(f2, 24), byte(f2, 16), byte(f2, 8), byte(f2, 0), byte(f3, 0), byte(f3, 8)};
}

}  // namespace

void programType11Filters(Unit& unit, unsigned bank, bool full) {
  selectBank(unit, bank);
  if (full) {
    std::uint8_t m = 0;
    for (unsigned i = 0; i < kN; ++i)
      if (blockOf(unit, bank, i)[kOn] == 2) m |= static_cast<std::uint8_t>(0x80 >> i);
    send(unit, 0xD2, {m});
    const std::uint16_t coupling = pairField(unit, bank, [](const ModuleBlock& b) { return b[kCoupling] == 1; }, 1, 2);
    send(unit, 0xD3, {static_cast<std::uint8_t>(coupling), static_cast<std::uint8_t>(coupling >> 8)});
  }
  std::array<Filter, kN> f;
  for (unsigned i = 0; i < kN; ++i) f[i] = filterOf(unit, bank, i, full);
  if (full) {
    sendTuning(unit, f);
    const std::uint16_t modes = pairField(unit, bank, [](const ModuleBlock& b) { return b[kMode] != 0; }, 2, 1);
    send(unit, 0xD4, {static_cast<std::uint8_t>(modes), static_cast<std::uint8_t>(modes >> 8)});
  }
  // This has to run before 0xD1 is sent, because that command carries the returned value.
  const std::uint16_t g = programType11Excitation(unit, bank);
  std::uint8_t on = 0;
  // One bit stands for a channel pair and is read from its even index; programType11 refuses pairs
  // whose two channels differ.
  for (unsigned j = 0; j < 4; ++j)
    if (blockOf(unit, bank, 2 * j)[kOn] != 0) on |= static_cast<std::uint8_t>(1u << j);
  auto packed = [&](auto field, unsigned first) {
    return static_cast<std::uint8_t>(field(first + 3) << 6 | field(first + 2) << 4 | field(first + 1) << 2 | field(first));
  };
  auto range = [&](unsigned k) { return f[k].range; };
  auto mode = [&](unsigned k) { return f[k].mode; };
  // The 12-bit value is split across two bytes, its low four bits sharing a byte with the pair
  // bits: 1,023 is sent as 0x3F, then 0xF0 | on.
  send(unit, 0xD1, {8, static_cast<std::uint8_t>(g >> 4), static_cast<std::uint8_t>((g & 0xF) << 4 | on), packed(range, 4),
                    packed(range, 0), packed(mode, 4), packed(mode, 0)});
}

std::uint16_t programType11Excitation(Unit& unit, unsigned bank) {
  const ModuleBlock& block = blockOf(unit, bank, 0);
  auto I = [&](std::size_t n) { return signedImageByte(unit, bank, n); };
  const bool kind = block[kKind] != 0;
  // The stored integer is reinterpreted as unsigned, so a rate with the top bit set isn't taken as
  // negative.
  const std::int64_t f = static_cast<std::uint32_t>(block.integer(kRate));
  const std::int64_t A = block.integer(kAmplitude), O = block.integer(kOffset);
  const std::int64_t X = kind ? A * 5'000 : (1'380 - f / 100'000) * 100 * A * 318 / 1'000;
  const std::int64_t V = (I(245) * 100'000'000 / 16'732 + 10'465'000) * 592 / kUnit;
  const CodePair first = dacPairCodes(100 * X, V);
  const std::int64_t c1 = first.first, c2 = first.second;
  const std::int64_t P = (frac(c1) * 10'000 * I(250) / kUnit + 10'000 * I(248)) * frac(c2) + 10'000 * I(249);
  const std::int64_t T = (10 * P / kUnit + kUnit * O) / 11 / 1'000;
  // These codes are provisional: the error E is worked out from them, and the codes that are sent
  // come from the second call, with T - E.
  CodePair second = dacPairCodes(100 * T, 250);
  // The image holds separate bytes for the two signs of the fraction; codes from 128 up are the
  // non-negative side.
  const std::int64_t Q = 1'000 * (second.first >= 128 ? I(252) : I(251)) + 10'000 * I(247);
  const std::int64_t Z = Q * frac(second.first) / kUnit;
  const std::int64_t E = (10'000 * I(247) - (frac(second.second) - Z) * 10'000 * I(246)) / kUnit;
  second = dacPairCodes(100 * (T - E), 250);
  // A rate of 0 keeps these values and avoids the division below.
  std::uint32_t N = 5;
  std::uint16_t g = 1'023;
  if (f != 0) {
    // The count in full width, at most the 12 bits the module takes.
    const std::int64_t n = std::clamp<std::int64_t>((5'009'765'000 / f + 100) / 100, 1, 4'095);
    // The module is sent the count less one. A rate of 1,000,000 gives n = 51, so N = 50 and g =
    // 348.
    N = static_cast<std::uint32_t>(n - 1);
    g = static_cast<std::uint16_t>(n * f * 68'267 / kUnit / 1'000 & 0xFFF);
  }
  send(unit, 0xD7, {2, first.first});
  send(unit, 0xD7, {1, first.second});
  send(unit, 0xD7, {3, second.first});
  send(unit, 0xD7, {4, second.second});
  send(unit, 0xD8, {static_cast<std::uint8_t>(((N >> 8) & 0xF) | (kind ? 0x10 : 0)), static_cast<std::uint8_t>(N)});
  send(unit, 0xD9, {0, 0x82, 0});
  return g;
}

std::uint32_t programType11(Unit& unit, unsigned bank, std::span<const std::uint8_t, 8> gains) {
  for (unsigned j = 0; j < 4; ++j) {
    // All pairs are checked before the first command, so a refused bank has had nothing sent to
    // it.
    if ((blockOf(unit, bank, 2 * j)[kOn] != 0) != (blockOf(unit, bank, 2 * j + 1)[kOn] != 0)) return module::kHalfOnPair;
  }
  selectBank(unit, bank);
  send(unit, 0xD0, gainFields(gains));
  bool changed = false;
  for (unsigned k = 0; k < kN; ++k) {
    const unsigned c = gains[k] == 255 ? 0 : gains[k];
    const ModuleBlock& block = blockOf(unit, bank, k);
    // Each channel has 16 image bytes from 254 on, two per gain, the odd one for a non-zero
    // coupling: channel 1 with gain 3 and coupling 1 reads 254 + 22 + 1 = 277.
    send(unit, 0xDA, {static_cast<std::uint8_t>(k + 1),
                      modules::imageByte(unit, bank, 254 + 2 * (c + 8 * k) + (block[kCoupling] != 0 ? 1 : 0))});
    changed = changed || block.changed;
  }
  if (changed) {
    programType11Filters(unit, bank, true);
    send(unit, 0xD7, {5, modules::imageByte(unit, bank, 253)});
    // The marks are cleared only after the full programming, so the next call with unchanged
    // blocks sends just the gains and the per-channel bytes.
    for (unsigned k = 0; k < kN; ++k) blockOf(unit, bank, k).changed = false;
  }
  return 0;
}

std::uint32_t setType11Channels(Unit& unit, unsigned channel) {
  // This check also rejects channel 0, which would wrap in the subtraction below.
  if (modules::blockOfType(unit, channel, {module::kFilterModule}) == nullptr) return module::kWrongModule;
  programType11Filters(unit, (channel - 1) / kN, false);
  return 0;
}

}  // namespace drivers::portable::tremolux
