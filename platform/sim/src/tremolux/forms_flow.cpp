// Program flow: no operation, conditional jumps and calls to an address or
// through I4..I7, jumps and calls on the flag-in pin, conditional returns
// from subroutine and interrupt, and DO UNTIL loops (the loop end itself is
// handled by the interpreter).
#include <array>

#include "tremolux/instruction_form.h"

namespace sim::tremolux {
namespace {

constexpr std::size_t kPcStackDepth = 16, kLoopStackDepth = 4;

unsigned bits(std::uint32_t word, unsigned shift, unsigned count) { return (word >> shift) & ((1u << count) - 1); }

void nothing(DspCore&, std::uint32_t) {}

void call(DspCore& core, std::uint16_t target) {
  if (core.pcStack.size() >= kPcStackDepth) return core.stop("PC stack overflow");
  core.pcStack.push_back(static_cast<std::uint16_t>((core.pc + 1) & 0x3FFF));
  core.jump(target);
}

constexpr unsigned kNotCounterExpired = 14;

// A jump's or call's condition; NOT CE counts down as it is tested.
bool taken(DspCore& core, unsigned cond) {
  return cond == kNotCounterExpired ? core.countDown() : core.condition(cond);
}

// 0001 1 S? C ADDR(14) COND(4): bit 18 makes it a call.
void jumpDirect(DspCore& core, std::uint32_t word) {
  if (!taken(core, bits(word, 0, 4))) return;
  const auto target = static_cast<std::uint16_t>(bits(word, 4, 14));
  if (bits(word, 18, 1)) call(core, target);
  else core.jump(target);
}

// 0000 1011 0000 0000 I(2) 00 C COND(4): through I4 + I.
void jumpIndirect(DspCore& core, std::uint32_t word) {
  if (!taken(core, bits(word, 0, 4))) return;
  const std::uint16_t target = core.i[4 + bits(word, 6, 2)];
  if (bits(word, 4, 1)) call(core, target);
  else core.jump(target);
}

// 0000 0011 ADDR(low 12) ADDR(high 2) FIC S: IF FLAG_IN (FIC set) or
// IF NOT FLAG_IN, jump or call (S set).
void jumpOnFlagIn(DspCore& core, std::uint32_t word) {
  if (core.flagIn != (bits(word, 1, 1) != 0)) return;
  const auto target = static_cast<std::uint16_t>(bits(word, 4, 12) | (bits(word, 2, 2) << 12));
  if (bits(word, 0, 1)) call(core, target);
  else core.jump(target);
}

// 0000 1010 0000 0000 000 T COND(4): RTS, or RTI with T set. A return with
// nothing on the PC stack goes back to the resident monitor.
void returnFrom(DspCore& core, std::uint32_t word) {
  if (!core.condition(bits(word, 0, 4))) return;
  if (core.pcStack.empty()) {
    core.returnedToMonitor = true;
    return;
  }
  core.jump(core.pcStack.back());
  core.pcStack.pop_back();
}

// 0001 01 ADDR(14) TERM(4)
void doUntil(DspCore& core, std::uint32_t word) {
  if (core.loops.size() >= kLoopStackDepth) return core.stop("loop stack overflow");
  core.loops.push_back({static_cast<std::uint16_t>((core.pc + 1) & 0x3FFF), static_cast<std::uint16_t>(bits(word, 4, 14)),
                        bits(word, 0, 4)});
}

constexpr std::array kForms = {
    InstructionForm{0xFFFFFF, 0x000000, "no operation", nothing},
    InstructionForm{0xF80000, 0x180000, "jump or call, direct", jumpDirect},
    InstructionForm{0xFFFF20, 0x0B0000, "jump or call, indirect", jumpIndirect},
    InstructionForm{0xFFFFE0, 0x0A0000, "return", returnFrom},
    InstructionForm{0xFF0000, 0x030000, "jump or call on flag in", jumpOnFlagIn},
    InstructionForm{0xFC0000, 0x140000, "do until", doUntil},
};

}  // namespace

std::span<const InstructionForm> flowForms() { return kForms; }

}  // namespace sim::tremolux
