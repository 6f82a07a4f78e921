#include "tremolux/compute_unit.h"

#include <array>

namespace sim::tremolux {
namespace {

unsigned bits(std::uint32_t word, unsigned shift, unsigned count) { return (word >> shift) & ((1u << count) - 1); }

constexpr std::array<DataRegister, 8> kAluX = {AX0, AX1, AR, MR0, MR1, MR2, SR0, SR1};
constexpr std::array<DataRegister, 8> kMacX = {MX0, MX1, AR, MR0, MR1, MR2, SR0, SR1};

// ---- ALU ----

struct AluResult {
  std::uint16_t value;
  bool carry = false;
  bool overflow = false;
};

AluResult add(std::uint16_t a, std::uint16_t b, unsigned carryIn) {
  const std::uint32_t sum = std::uint32_t{a} + b + carryIn;
  const auto value = static_cast<std::uint16_t>(sum);
  const bool overflow = ((a ^ value) & (b ^ value) & 0x8000) != 0;
  return {value, sum > 0xFFFF, overflow};
}
// a - b + carryIn - 1, as the adder does it: a + NOT b + carryIn.
AluResult subtract(std::uint16_t a, std::uint16_t b, unsigned carryIn) {
  return add(a, static_cast<std::uint16_t>(~b), carryIn);
}

AluResult operate(unsigned amf, std::uint16_t x, std::uint16_t y, unsigned carry) {
  switch (amf & 15) {
    case 0x0: return {y};
    case 0x1: return add(y, 1, 0);
    case 0x2: return add(x, y, carry);
    case 0x3: return add(x, y, 0);
    case 0x4: return {static_cast<std::uint16_t>(~y)};
    case 0x5: return subtract(0, y, 1);
    case 0x6: return subtract(x, y, carry);
    case 0x7: return subtract(x, y, 1);
    case 0x8: return subtract(y, 1, 1);
    case 0x9: return subtract(y, x, 1);
    case 0xA: return subtract(y, x, carry);
    case 0xB: return {static_cast<std::uint16_t>(~x)};
    case 0xC: return {static_cast<std::uint16_t>(x & y)};
    case 0xD: return {static_cast<std::uint16_t>(x | y)};
    case 0xE: return {static_cast<std::uint16_t>(x ^ y)};
    default: {
      const bool negative = x & 0x8000;
      const auto value = negative ? static_cast<std::uint16_t>(-x) : x;
      return {value, false, x == 0x8000};
    }
  }
}

void alu(DspCore& core, const Computation& op) {
  const std::uint16_t x = core.data[kAluX[op.xop & 7]];
  const std::array<std::uint16_t, 4> ys = {core.data[AY0], core.data[AY1], core.af, 0};
  const std::uint16_t y = ys[op.yop & 3];
  const AluResult r = operate(op.amf, x, y, (core.astat & kAc) ? 1 : 0);
  std::uint16_t astat = core.astat & ~(kAz | kAn | kAv | kAc | kAs);
  if (r.value == 0) astat |= kAz;
  if (r.value & 0x8000) astat |= kAn;
  if (r.overflow) astat |= kAv;
  if (r.carry) astat |= kAc;
  if ((op.amf & 15) == 0xF && (x & 0x8000)) astat |= kAs;
  core.astat = astat;
  if (op.toFeedback) core.af = r.value;
  else core.data[AR] = r.value;
}

// ---- multiplier ----

enum class Accumulate : std::uint8_t { None, Set, Add, Subtract };

struct MacFunction {
  Accumulate accumulate;
  bool xSigned, ySigned, round;
};

// By the low four bits of AMF: X * Y, MR + X * Y, MR - X * Y with rounding
// (signed operands), then each of the three in the SS, SU, US, UU formats.
constexpr std::array<MacFunction, 16> kMacFunctions = {{
    {Accumulate::None, false, false, false},
    {Accumulate::Set, true, true, true},
    {Accumulate::Add, true, true, true},
    {Accumulate::Subtract, true, true, true},
    {Accumulate::Set, true, true, false},
    {Accumulate::Set, true, false, false},
    {Accumulate::Set, false, true, false},
    {Accumulate::Set, false, false, false},
    {Accumulate::Add, true, true, false},
    {Accumulate::Add, true, false, false},
    {Accumulate::Add, false, true, false},
    {Accumulate::Add, false, false, false},
    {Accumulate::Subtract, true, true, false},
    {Accumulate::Subtract, true, false, false},
    {Accumulate::Subtract, false, true, false},
    {Accumulate::Subtract, false, false, false},
}};

std::int64_t operand(std::uint16_t value, bool isSigned) {
  return isSigned ? std::int64_t{static_cast<std::int16_t>(value)} : std::int64_t{value};
}

// The accumulator is 40 bits wide: results wrap there.
std::int64_t wrap40(std::int64_t value) {
  const auto raw = static_cast<std::uint64_t>(value) & 0xFF'FFFF'FFFFull;
  return (raw & 0x80'0000'0000ull) ? static_cast<std::int64_t>(raw) - (std::int64_t{1} << 40) : static_cast<std::int64_t>(raw);
}

void multiply(DspCore& core, const Computation& op) {
  const MacFunction& f = kMacFunctions[op.amf & 15];
  if (f.accumulate == Accumulate::None) return;
  const std::int64_t x = operand(core.data[kMacX[op.xop & 7]], f.xSigned);
  const std::array<std::uint16_t, 4> ys = {core.data[MY0], core.data[MY1], core.mf, 0};
  const std::int64_t y = operand(ys[op.yop & 3], f.ySigned);
  std::int64_t product = x * y;
  // Fractional mode drops the product's redundant sign bit.
  if (!(core.system[kMstat] & kIntegerMultiply)) product *= 2;
  std::int64_t result = product;
  if (f.accumulate == Accumulate::Add) result = multiplierResult(core) + product;
  if (f.accumulate == Accumulate::Subtract) result = multiplierResult(core) - product;
  if (f.round) {
    // Round to nearest at bit 16; an exact half rounds to even.
    result += 0x8000;
    if ((result & 0xFFFF) == 0) result &= ~std::int64_t{0x10000};
  }
  result = wrap40(result);
  if (op.toFeedback) {
    core.mf = static_cast<std::uint16_t>(result >> 16);
    return;
  }
  setMultiplierResult(core, result);
  // MV: the upper nine bits are not all alike, the value no longer fits 32 bits.
  const bool overflow = result != static_cast<std::int32_t>(result);
  core.astat = static_cast<std::uint16_t>((core.astat & ~kMv) | (overflow ? kMv : 0));
}

}  // namespace

Computation computationOf(std::uint32_t word) {
  return {bits(word, 13, 5), bits(word, 11, 2), bits(word, 8, 3), bits(word, 18, 1) != 0};
}

void compute(DspCore& core, const Computation& operation) {
  if (operation.amf & 0x10) alu(core, operation);
  else multiply(core, operation);
}

std::int64_t multiplierResult(const DspCore& core) {
  const auto high = static_cast<std::int8_t>(core.data[MR2] & 0xFF);
  return std::int64_t{high} * (std::int64_t{1} << 32) + (std::int64_t{core.data[MR1]} << 16) + core.data[MR0];
}

void setMultiplierResult(DspCore& core, std::int64_t value) {
  core.data[MR0] = static_cast<std::uint16_t>(value);
  core.data[MR1] = static_cast<std::uint16_t>(value >> 16);
  // MR2 reads back sign-extended from its eight bits.
  core.data[MR2] = static_cast<std::uint16_t>(static_cast<std::int16_t>(static_cast<std::int8_t>(value >> 32)));
}

}  // namespace sim::tremolux
