// The two-pass label table of program assembly: the first pass only counts
// words and records where each label falls; the second writes the words and
// resolves every reference from the table.
#include "drivers/portable/tremolux/engine.h"

namespace drivers::portable::tremolux {
namespace {

constexpr std::uint32_t kLabelLog = logcat::kDspMemory | logcat::kError;

// The first entry for the label; nullptr when there is none.
const DspLabel* findLabel(const DspLinkState& state, std::uint32_t label) {
  for (std::uint32_t i = 0; i < state.labelCount; ++i) {
    if (state.labelTable[i].label == label) return &state.labelTable[i];
  }
  return nullptr;
}

}  // namespace

void dspBeginPass(Unit& unit, std::uint16_t startAddress, std::uint8_t pass) {
  DspSequence sequence(unit);
  DspLinkState& state = dspState(unit);
  state.asmPass = pass;
  state.asmCursor = startAddress;
  if (pass == 0) {
    state.labelCount = 0;
    state.labelOverflow = false;
  }
}

void dspEmitWord(Unit& unit, std::uint32_t value) {
  DspSequence sequence(unit);
  DspLinkState& state = dspState(unit);
  if (state.asmPass != 0) dspWritePM(unit, state.asmCursor, value, false);
  ++state.asmCursor;
}

bool dspSetAddr(Unit& unit, std::uint32_t label) {
  DspSequence sequence(unit);
  DspLinkState& state = dspState(unit);
  if (state.asmPass == 0) {
    if (state.labelCount >= dsp::kMaxLabels) {
      state.labelOverflow = true;
      unit.log().print(kLabelLog, "dspSetAddr::table full:label=0x%04x, count=%u\r\n", label, state.labelCount);
      return false;
    }
    state.labelTable[state.labelCount++] = {label, state.asmCursor};
    return true;
  }
  const DspLabel* found = findLabel(state, label);
  if (found != nullptr && found->address != state.asmCursor) {
    unit.log().print(kLabelLog, "dspSetAddr::diff addr:label=0x%04x, addr(pass 0)=0x%04x, addr(pass 1)=0x%04x\r\n",
                     label, found->address, state.asmCursor);
  }
  return true;
}

std::uint16_t dspGetAddr(Unit& unit, std::uint32_t label) {
  DspSequence sequence(unit);
  DspLinkState& state = dspState(unit);
  if (state.asmPass == 0) return 0;
  if (const DspLabel* found = findLabel(state, label)) return found->address;
  unit.log().print(kLabelLog, "dspGetAddr::inv label:label=0x%04x, index=%d\r\n", label,
                   static_cast<int>(state.labelCount));
  return dsp::kUnknownLabel;
}

}  // namespace drivers::portable::tremolux
