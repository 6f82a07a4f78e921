// Loads and moves: immediate loads of data and non-data registers, the
// register-to-register move, data-memory reads and writes by direct address
// and through the address generators (with the computation beside them),
// program-memory reads and writes, constants to memory and MODIFY.
#include <array>

#include "tremolux/compute_unit.h"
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

// 011 G D Z AMF(5) YOP(2) XOP(3) DREG(4) I(2) M(2): a data-memory access
// through DAG1 or DAG2 with a computation beside it. The register to store
// is read, or the loaded word fetched, before the computation writes.
void dagMemory(DspCore& core, std::uint32_t word) {
  const unsigned dag = bits(word, 20, 1) * 4;
  const std::uint16_t address = core.postModify(dag + bits(word, 2, 2), dag + bits(word, 0, 2));
  const unsigned reg = bits(word, 4, 4);
  if (bits(word, 19, 1)) {
    core.bus.writeDm(address, core.readRegister(0, reg));
    compute(core, computationOf(word));
  } else {
    const std::uint16_t loaded = core.bus.readDm(address);
    compute(core, computationOf(word));
    core.writeRegister(0, reg, loaded);
  }
}

// 0101 D Z AMF(5) YOP(2) XOP(3) DREG(4) I(2) M(2): a program-memory access
// through DAG2 with a computation beside it. The word's upper 16 bits are
// the register's, its low 8 bits travel through PX.
void programMemory(DspCore& core, std::uint32_t word) {
  const std::uint16_t address = core.postModify(4 + bits(word, 2, 2), 4 + bits(word, 0, 2));
  const unsigned reg = bits(word, 4, 4);
  if (bits(word, 19, 1)) {
    const std::uint32_t stored = (std::uint32_t{core.readRegister(0, reg)} << 8) | (core.system[kPx] & 0xFF);
    core.bus.writePm(address, stored);
    compute(core, computationOf(word));
  } else {
    const std::uint32_t loaded = core.bus.readPm(address) & 0xFFFFFF;
    compute(core, computationOf(word));
    core.writeRegister(0, reg, static_cast<std::uint16_t>(loaded >> 8));
    core.system[kPx] = static_cast<std::uint16_t>(loaded & 0xFF);
  }
}

// 101 G DATA(16) I(2) M(2): a constant to data memory through DAG1 or DAG2.
void immediateToMemory(DspCore& core, std::uint32_t word) {
  const unsigned dag = bits(word, 20, 1) * 4;
  const std::uint16_t address = core.postModify(dag + bits(word, 2, 2), dag + bits(word, 0, 2));
  core.bus.writeDm(address, static_cast<std::uint16_t>(bits(word, 4, 16)));
}

// 0000 1001 0000 0000 000 G I(2) M(2): MODIFY (I, M), the address step alone.
void modifyAddress(DspCore& core, std::uint32_t word) {
  const unsigned dag = bits(word, 4, 1) * 4;
  core.postModify(dag + bits(word, 2, 2), dag + bits(word, 0, 2));
}

constexpr std::array kForms = {
    InstructionForm{0xF00000, 0x400000, "load data register", loadData},
    InstructionForm{0xF00000, 0x300000, "load non-data register", loadNonData},
    InstructionForm{0xFFF000, 0x0D0000, "register move", moveRegister},
    InstructionForm{0xE00000, 0x800000, "data memory, direct address", directMemory},
    InstructionForm{0xE00000, 0x600000, "data memory, address generator", dagMemory},
    InstructionForm{0xF00000, 0x500000, "program memory, address generator", programMemory},
    InstructionForm{0xE00000, 0xA00000, "constant to data memory", immediateToMemory},
    InstructionForm{0xFFFFE0, 0x090000, "modify address register", modifyAddress},
};

}  // namespace

std::span<const InstructionForm> moveForms() { return kForms; }

}  // namespace sim::tremolux
