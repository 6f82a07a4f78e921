/*
 * Puts a lock and range checks between the core and the register bus. With no bus attached, writes
 * are dropped and reads give zero or false. The bus itself does no locking, so the guard is held
 * for a whole operation, which keeps the bytes of a sample or a FIFO block together.
 */
#include "drivers/parallel_isa/registers.h"

namespace drivers::parallel_isa {
namespace {

// The one register the shadow writes as two bytes.
constexpr std::uint32_t kWideShadowRegister = 28;

}  // namespace

std::uint8_t Registers::read(std::uint32_t reg) {
  if (bus_ == nullptr || reg >= kRegisterCount) return 0;
  const Guard guard(lock_);
  return bus_->read(reg);
}

void Registers::write(std::uint32_t reg, std::uint8_t value) {
  if (bus_ == nullptr || reg >= kRegisterCount) return;
  const Guard guard(lock_);
  bus_->write(reg, value);
}

std::uint16_t Registers::readSample() {
  if (bus_ == nullptr) return 0;
  const Guard guard(lock_);
  return bus_->readSample();
}

void Registers::readFifo(std::span<std::uint16_t> samples) {
  if (bus_ == nullptr || samples.empty()) return;
  const Guard guard(lock_);
  bus_->readFifo(samples);
}

void Registers::writeWord(std::uint32_t reg, std::uint16_t value) {
  if (bus_ == nullptr || reg + 1 >= kRegisterCount) return;
  const Guard guard(lock_);
  bus_->writeWord(reg, value);
}

void Registers::command(std::uint8_t byte) {
  if (bus_ == nullptr) return;
  const Guard guard(lock_);
  bus_->command(byte);
}

bool Registers::online() {
  if (bus_ == nullptr) return false;
  const Guard guard(lock_);
  return bus_->online();
}

// Changes only the masked bits and takes the others from the shadow, not from the unit.
void Registers::soReg(std::uint32_t reg, std::uint16_t value, std::uint16_t mask) {
  if (bus_ == nullptr || reg >= kRegisterCount) return;
  const Guard guard(lock_);
  // With shadow 0x1234, value 0x00FF and mask 0x000F, the result is 0x123F.
  shadow_[reg] = static_cast<std::uint16_t>((shadow_[reg] & ~mask) | (value & mask));
  bus_->write(reg, static_cast<std::uint8_t>(shadow_[reg]));
  // The second byte goes to the same register, so the low byte must be written first and nothing
  // may come between.
  if (reg == kWideShadowRegister) bus_->write(reg, static_cast<std::uint8_t>(shadow_[reg] >> 8));
}

}  // namespace drivers::parallel_isa
