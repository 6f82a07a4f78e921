// The 128 byte-wide registers of a parallel-port unit or of the ISA board,
// as the acquisition core sees them. Only the transport differs: the
// parallel-port link (unit_link.h) or the board's I/O ports. Every register
// sequence runs under the device's one register lock, so the command
// handlers, the acquisition thread and the deferred call never interleave
// their port cycles, on any number of processors.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <span>

namespace drivers::parallel_isa {

inline constexpr std::uint32_t kRegisterCount = 128;

// How one transport reaches the registers. Callers hold the register lock.
class RegisterBus {
 public:
  virtual ~RegisterBus() = default;
  virtual std::uint8_t read(std::uint32_t reg) = 0;
  virtual void write(std::uint32_t reg, std::uint8_t value) = 0;
  // One sample from the data register (registers 0 and 1).
  virtual std::uint16_t readSample() = 0;
  virtual void readFifo(std::span<std::uint16_t> samples) = 0;
  // A 16-bit value to a register pair: the units write the low byte to
  // `reg` and the high byte to reg + 1, the board one word to reg's port.
  virtual void writeWord(std::uint32_t reg, std::uint16_t value) = 0;
  // A link command byte (the units' digital port selection); nothing on the
  // board.
  virtual void command(std::uint8_t byte) = 0;
  // VYX_ONLINE: the units' identification read; the board answers true.
  virtual bool online() = 0;
};

// The bus with the register shadows and the lock.
class Registers {
 public:
  using Guard = std::lock_guard<std::recursive_mutex>;

  void attach(RegisterBus* bus) { bus_ = bus; }
  std::recursive_mutex& lock() { return lock_; }

  // Register indexes at or above 128 are refused by the callers; here they
  // read 0 and write nothing.
  std::uint8_t read(std::uint32_t reg);
  void write(std::uint32_t reg, std::uint8_t value);
  std::uint16_t readSample();
  void readFifo(std::span<std::uint16_t> samples);
  void writeWord(std::uint32_t reg, std::uint16_t value);
  void command(std::uint8_t byte);
  bool online();
  // shadow = (shadow & ~mask) | (value & mask); the low byte goes to the
  // register, and for register 28 the high byte after it.
  void soReg(std::uint32_t reg, std::uint16_t value, std::uint16_t mask);
  std::uint16_t shadow(std::uint32_t reg) const { return reg < kRegisterCount ? shadow_[reg] : 0; }
  void clearShadows() { shadow_.fill(0); }

 private:
  RegisterBus* bus_ = nullptr;
  std::recursive_mutex lock_;
  std::array<std::uint16_t, kRegisterCount> shadow_{};
};

}  // namespace drivers::parallel_isa
