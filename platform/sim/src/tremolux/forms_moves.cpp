// Loads and moves: immediate loads of data and non-data registers, the
// register-to-register move, data-memory reads and writes by direct address
// and through the address generators (the data move alone, no computation).
#include <array>

#include "tremolux/instruction_form.h"

namespace sim::tremolux {
namespace {

unsigned bits(std::uint32_t word, unsigned shift, unsigned count) { return (word >> shift) & ((1u << count) - 1); }

// 0100 DATA(16) DREG(4)
void loadData(DspCore& core, std::uint32_t word) {
  core.writeRegister(0, bits(word, 0, 4), static_cast<std::uint16_t>(bits(word, 4, 16)));
}

// 0011 G(2) DATA(14) REG(4)
void loadNonData(DspCore& core, std::uint32_t word) {
  core.writeRegister(bits(word, 18, 2), bits(word, 0, 4), static_cast<std::uint16_t>(bits(word, 4, 14)));
}

// 0000 1101 0000 DG(2) SG(2) DREG(4) SREG(4)
void moveRegister(DspCore& core, std::uint32_t word) {
  core.writeRegister(bits(word, 10, 2), bits(word, 4, 4), core.readRegister(bits(word, 8, 2), bits(word, 0, 4)));
}

// 100 D G(2) ADDR(14) REG(4)
void directMemory(DspCore& core, std::uint32_t word) {
  const auto address = static_cast<std::uint16_t>(bits(word, 4, 14));
  const unsigned group = bits(word, 18, 2), reg = bits(word, 0, 4);
  if (bits(word, 20, 1)) core.bus.writeDm(address, core.readRegister(group, reg));
  else core.writeRegister(group, reg, core.bus.readDm(address));
}

// 011 G D 0 AMF(5)=0 00000000 DREG(4) I(2) M(2): the DAG move with no
// computation beside it.
void dagMemory(DspCore& core, std::uint32_t word) {
  const unsigned dag = bits(word, 20, 1) * 4;
  const std::uint16_t address = core.postModify(dag + bits(word, 2, 2), dag + bits(word, 0, 2));
  const unsigned reg = bits(word, 4, 4);
  if (bits(word, 19, 1)) core.bus.writeDm(address, core.readRegister(0, reg));
  else core.writeRegister(0, reg, core.bus.readDm(address));
}

constexpr std::array kForms = {
    InstructionForm{0xF00000, 0x400000, "load data register", loadData},
    InstructionForm{0xF00000, 0x300000, "load non-data register", loadNonData},
    InstructionForm{0xFFF000, 0x0D0000, "register move", moveRegister},
    InstructionForm{0xE00000, 0x800000, "data memory, direct address", directMemory},
    InstructionForm{0xE7FF00, 0x600000, "data memory, address generator", dagMemory},
};

}  // namespace

std::span<const InstructionForm> moveForms() { return kForms; }

}  // namespace sim::tremolux
