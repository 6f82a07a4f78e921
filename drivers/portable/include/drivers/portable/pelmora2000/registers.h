// The Pelmora/2000 FPGA as the engine addresses it: register indexes 0 to
// 127 (0 to 119 are 16-bit, written and read as a low/high byte pair on one
// command word; 120 to 127 are 8-bit), the three primitives that turn an
// access into link operations under the unit's register lock, and the
// one-line wrappers the rest of the engine uses.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "drivers/common/log/log_categories.h"
#include "drivers/common/shell/unit_context.h"

namespace drivers::portable::pelmora2000 {

using Unit = common::UnitDeviceContext;
namespace logcat = common::logcat;

namespace reg {
inline constexpr std::uint32_t kAcqControl = 0;
inline constexpr std::uint32_t kScanListFifo = 1;
inline constexpr std::uint32_t kPacerLow = 2;
inline constexpr std::uint32_t kPacerMed = 3;
inline constexpr std::uint32_t kPacerHigh = 5;
inline constexpr std::uint32_t kDacControl = 16;
inline constexpr std::uint32_t kDacPacer = 21;
inline constexpr std::uint32_t kRefDacs = 22;
inline constexpr std::uint32_t kDioControl = 24;
inline constexpr std::uint32_t kP3Data = 25;
inline constexpr std::uint32_t kCalEepromControl = 27;
inline constexpr std::uint32_t kDacSetting0 = 28;
inline constexpr std::uint32_t kCtrTmrControl = 40;
inline constexpr std::uint32_t kCtrInput0 = 44;
inline constexpr std::uint32_t k8255Port0 = 48;
inline constexpr std::uint32_t kTimerDivisor0 = 80;
inline constexpr std::uint32_t kTrigControl = 89;
inline constexpr std::uint32_t kCalEeprom = 92;
inline constexpr std::uint32_t kDigitalMark = 93;
inline constexpr std::uint32_t kTriggerDacs = 94;
inline constexpr std::uint32_t kExtClockDiv = 116;
inline constexpr std::uint32_t kTestSource = 117;
inline constexpr std::uint32_t kMasterClock = 118;
inline constexpr std::uint32_t kFifoTestInput = 119;
inline constexpr std::uint32_t kLastWide = 119;  // 16-bit registers end here
inline constexpr std::uint32_t kCommand = 120;
inline constexpr std::uint32_t kCommandData = 121;
inline constexpr std::uint32_t kFifoStatus = 122;
inline constexpr std::uint32_t kFifoLow = 124;
inline constexpr std::uint32_t kFifoAlt = 126;
inline constexpr std::uint32_t kInterruptControl = 127;
inline constexpr std::uint32_t kCount = 128;
}  // namespace reg

// FIFO status bits (register 122).
namespace fifobit {
inline constexpr std::uint16_t kOverrunLow = 0x02;
inline constexpr std::uint16_t kHalfFull = 0x04;
inline constexpr std::uint16_t kNotEmpty = 0x08;
inline constexpr std::uint16_t kFault = 0x10;
inline constexpr std::uint16_t kOverrunHigh = 0x20;
}  // namespace fifobit

// Busy bits of register 16.
namespace dacbit {
inline constexpr std::uint16_t kTriggerDacsBusy = 0x04;
inline constexpr std::uint16_t kCalEepromBusy = 0x08;
inline constexpr std::uint16_t kOutput0Busy = 0x10;
}  // namespace dacbit

inline constexpr int kBusyPolls = 10'000;

// Held for every register and FIFO access, and around every sequence of
// accesses that must not be split by another thread (the lock is recursive).
class RegisterLock {
 public:
  explicit RegisterLock(Unit& unit);
  ~RegisterLock();
  RegisterLock(const RegisterLock&) = delete;
  RegisterLock& operator=(const RegisterLock&) = delete;

 private:
  common::OsMutex& mutex_;
};

// Primitives. An index of 128 or more is never sent (it would spill its bank
// into the group field of the command word): writes do nothing, reads give 0.
void VyxioWriteWord(Unit& unit, std::uint32_t reg, std::uint16_t value);
std::uint16_t VyxioReadWord(Unit& unit, std::uint32_t reg);
void VyxioReadFifo(Unit& unit, std::span<std::uint16_t> samples);

std::string_view fpgaRegisterName(std::uint32_t reg);
// The FPGA register a REG_READ / REG_WRITE index names; nullopt outside
// 0..127.
std::optional<std::uint32_t> translateRegisterIndex(std::uint32_t apiIndex);

// Wrappers.
void writeScanListWord(Unit& unit, std::uint16_t word);
inline std::uint16_t readAcqControl(Unit& unit) { return VyxioReadWord(unit, reg::kAcqControl); }
inline void writeAcqControl(Unit& unit, std::uint16_t v) { VyxioWriteWord(unit, reg::kAcqControl, v); }
inline std::uint16_t readFifoStatus(Unit& unit) { return VyxioReadWord(unit, reg::kFifoStatus); }
void resetFifo(Unit& unit);
void writeAcqPacerClock(Unit& unit, std::uint16_t high, std::uint32_t low);
inline void writeMasterClock(Unit& unit, std::uint16_t v) { VyxioWriteWord(unit, reg::kMasterClock, v); }
void writePacerClockDivider(Unit& unit, std::uint16_t d);
inline void writeDacControl(Unit& unit, std::uint16_t v) { VyxioWriteWord(unit, reg::kDacControl, v); }
void writeCommandData16(Unit& unit, std::uint16_t v);
void writeDacSetting(Unit& unit, std::uint32_t channel, std::uint16_t v);
inline void writeDacPacerDivisor(Unit& unit, std::uint16_t d) { VyxioWriteWord(unit, reg::kDacPacer, d); }
inline void writePosRefDac(Unit& unit, std::uint8_t v) {
  VyxioWriteWord(unit, reg::kRefDacs, static_cast<std::uint16_t>(0x100 | v));
}
inline void writeNegRefDac(Unit& unit, std::uint8_t v) { VyxioWriteWord(unit, reg::kRefDacs, v); }
inline void writeTrigControl(Unit& unit, std::uint16_t v) { VyxioWriteWord(unit, reg::kTrigControl, v); }
void writeHysteresisDac(Unit& unit, std::uint16_t v);
void writeThresholdDac(Unit& unit, std::uint16_t v);
inline void setCalEepromControl(Unit& unit, std::uint16_t v) { VyxioWriteWord(unit, reg::kCalEepromControl, v); }
void writeCalEeprom(Unit& unit, std::uint16_t v);
std::uint16_t readCalEeprom(Unit& unit);
inline void writeCtrTmrControl(Unit& unit, std::uint16_t v) { VyxioWriteWord(unit, reg::kCtrTmrControl, v); }
inline std::uint16_t readCounter(Unit& unit, std::uint32_t n) { return VyxioReadWord(unit, reg::kCtrInput0 + (n & 3)); }
inline void writeTimerDivisor(Unit& unit, std::uint32_t n, std::uint16_t v) {
  VyxioWriteWord(unit, n == 0 ? reg::kTimerDivisor0 : reg::kTimerDivisor0 + 1, v);
}
inline void writeDioControl(Unit& unit, std::uint16_t v) { VyxioWriteWord(unit, reg::kDioControl, v); }
inline std::uint16_t readP3Data(Unit& unit) { return VyxioReadWord(unit, reg::kP3Data); }
inline void writeP3Data(Unit& unit, std::uint16_t v) { VyxioWriteWord(unit, reg::kP3Data, v); }
inline std::uint16_t read8255(Unit& unit, std::uint32_t p) { return VyxioReadWord(unit, reg::k8255Port0 + p); }
inline void write8255(Unit& unit, std::uint32_t p, std::uint16_t v) { VyxioWriteWord(unit, reg::k8255Port0 + p, v); }

// Option and flash port (registers 120 command, 121 data).
inline void writeOptionCommand(Unit& unit, std::uint8_t c) { VyxioWriteWord(unit, reg::kCommand, c); }
inline void writeOptionData(Unit& unit, std::uint8_t d) { VyxioWriteWord(unit, reg::kCommandData, d); }
inline std::uint8_t readOptionData(Unit& unit) {
  return static_cast<std::uint8_t>(VyxioReadWord(unit, reg::kCommandData));
}

}  // namespace drivers::portable::pelmora2000
