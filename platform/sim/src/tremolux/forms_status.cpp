// Status forms: the flag-out pin (set, reset or toggled under a condition),
// ENA and DIS of the MSTAT modes, and the pops of the PC, loop and count stacks.
#include <array>

#include "tremolux/instruction_form.h"

namespace sim::tremolux {
namespace {

unsigned bits(std::uint32_t word, unsigned shift, unsigned count) { return (word >> shift) & ((1u << count) - 1); }

// Two-bit action codes of the flag and mode fields.
constexpr unsigned kToggle = 1, kReset = 2, kSet = 3;

// 0000 0010 0000 0000 0000 FO(2) COND(4): the FLAG_OUT field alone; the
// FL0..FL2 fields stay zero.
void flagOut(DspCore& core, std::uint32_t word) {
  if (!core.condition(bits(word, 0, 4))) return;
  const bool was = core.flagOut;
  switch (bits(word, 4, 2)) {
    case kToggle: core.flagOut = !core.flagOut; break;
    case kReset: core.flagOut = false; break;
    case kSet: core.flagOut = true; break;
    default: break;
  }
  if (!was && core.flagOut) ++core.flagOutRises;
}

// The mode fields of ENA/DIS, from bit 15 down, and their MSTAT bits.
struct ModeField {
  unsigned shift;
  std::uint16_t mstatBit;
  bool simulated;  // the core honours the mode (the rest may only be disabled)
};
constexpr std::array<ModeField, 7> kModes = {{
    {14, 0x20, false},             // TIMER
    {12, kIntegerMultiply, true},  // M_MODE
    {10, 0x08, false},             // AR_SAT
    {8, 0x04, false},              // AV_LATCH
    {6, 0x02, false},              // BIT_REV
    {4, 0x01, false},              // SEC_REG
    {2, 0x40, false},              // G_MODE
}};

// 0000 1100 TI MM AS OL BR SR GM 00: 11 enables, 10 disables, 0x leaves a mode.
void modeControl(DspCore& core, std::uint32_t word) {
  std::uint16_t mstat = core.system[kMstat];
  for (const ModeField& mode : kModes) {
    const unsigned action = bits(word, mode.shift, 2);
    if (action == kSet && !mode.simulated) return core.stop("mode not simulated");
    if (action == kSet) mstat |= mode.mstatBit;
    if (action == kReset) mstat &= ~mode.mstatBit;
  }
  core.system[kMstat] = mstat;
}

// 0000 0100 0000 0000 000 PP LP CP 00: POP PC, POP LOOP, POP CNTR (the
// count stack's top back into CNTR). Popping an empty stack changes nothing.
void popStacks(DspCore& core, std::uint32_t word) {
  if (bits(word, 4, 1) && !core.pcStack.empty()) core.pcStack.pop_back();
  if (bits(word, 3, 1) && !core.loops.empty()) core.loops.pop_back();
  if (bits(word, 2, 1) && !core.countStack.empty()) {
    core.cntr = core.countStack.back();
    core.countStack.pop_back();
  }
}

constexpr std::array kForms = {
    InstructionForm{0xFFFFC0, 0x020000, "flag out", flagOut},
    InstructionForm{0xFF0003, 0x0C0000, "mode control", modeControl},
    InstructionForm{0xFFFFE3, 0x040000, "stack pop", popStacks},
};

}  // namespace

std::span<const InstructionForm> statusForms() { return kForms; }

}  // namespace sim::tremolux
