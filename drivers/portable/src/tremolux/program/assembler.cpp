// The two-pass assembly the generators write through.
#include "program/assembler.h"

namespace drivers::portable::tremolux::program {

// Passes labels, words and references on to the unit's DSP assembly state, keeping only the pass
// number itself. Each pass starts with begin, and the generator then repeats the same calls so
// that labels fall on the same addresses in both passes.
void Assembler::begin(std::uint16_t origin, std::uint8_t pass) {
  pass_ = pass;
  dspBeginPass(unit_, origin, pass);
}

std::uint16_t Assembler::cursor() const { return dspState(unit_).asmCursor; }

Assembler& Assembler::at(std::uint32_t label) {
  dspSetAddr(unit_, label);
  return *this;
}

Assembler& Assembler::emit(std::uint32_t word) {
  dspEmitWord(unit_, word);
  return *this;
}

Assembler& Assembler::emit(std::initializer_list<std::uint32_t> words) {
  return emit(std::span<const std::uint32_t>(words.begin(), words.size()));
}

Assembler& Assembler::emit(std::span<const std::uint32_t> words) {
  for (std::uint32_t w : words) dspEmitWord(unit_, w);
  return *this;
}

// Form 0x18000F with a label at 0x123 becomes 0x18123F.
Assembler& Assembler::ref(std::uint32_t form, std::uint32_t label) { return emit(form | addressField(address(label))); }

std::uint16_t Assembler::address(std::uint32_t label) { return dspGetAddr(unit_, label); }

// Undoes addressField: the shift drops the four low bits and the mask drops the bits above the
// address.
std::uint16_t programOrigin(Unit& unit) {
  return static_cast<std::uint16_t>((dspReadPM(unit, kOriginWord) >> 4) & dsp::kAddressMask);
}

}  // namespace drivers::portable::tremolux::program
