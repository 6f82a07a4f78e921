// The EEPROM word protocol: a phase written to one register, data words
// through another.
#include "drivers/common/calibration/calibration_memory.h"
#include "kernel/timing.h"

namespace drivers::common::calibration {
namespace {

constexpr std::uint16_t kStatusRequest = 0x500;

std::int64_t hostTicks() { return static_cast<std::int64_t>(KeQueryInterruptTime()); }

// The EEPROM must read not busy twice in a row before a block counts as
// written.
bool waitBlockWritten(CalibrationHardware& hardware) {
  const std::int64_t deadline = hostTicks() + kBlockWriteTimeoutTicks;
  int notBusyInARow = 0;
  while (hostTicks() < deadline) {
    hardware.writeEepromData(kStatusRequest);
    if ((hardware.readEepromData() & 1) == 0) {
      if (++notBusyInARow == 2) return true;
    } else {
      notBusyInARow = 0;
    }
  }
  return false;
}

}  // namespace

void readEepromWords(CalibrationHardware& hardware, std::uint16_t address, std::span<std::uint16_t> out) {
  if (out.empty()) return;
  hardware.writeEepromPhase(4);
  hardware.writeEepromData(3);
  hardware.writeEepromPhase(6);
  hardware.writeEepromData(address);
  for (std::size_t i = 0; i + 1 < out.size(); ++i) {
    hardware.writeEepromData(0);
    out[i] = hardware.readEepromData();
  }
  hardware.writeEepromPhase(2);
  hardware.writeEepromData(0);
  out.back() = hardware.readEepromData();
}

bool writeEepromBlock(CalibrationHardware& hardware, std::uint16_t address,
                      std::span<const std::uint16_t, kBlockWords> words) {
  hardware.writeEepromPhase(1);
  hardware.writeEepromData(6);
  hardware.writeEepromPhase(5);
  hardware.writeEepromData(2);
  hardware.writeEepromPhase(7);
  hardware.writeEepromData(address);
  for (std::size_t i = 0; i + 1 < kBlockWords; ++i) hardware.writeEepromData(words[i]);
  hardware.writeEepromPhase(3);
  hardware.writeEepromData(words[kBlockWords - 1]);
  const bool written = waitBlockWritten(hardware);
  hardware.writeEepromPhase(0);
  hardware.writeEepromData(4);
  return written;
}

void enterUpdateMode(CalibrationHardware& hardware, StoredTable table) {
  hardware.writeEepromPhase(3);
  hardware.writeEepromData(table == StoredTable::User ? 0x108 : 0x100);
}

void leaveUpdateMode(CalibrationHardware& hardware) {
  hardware.writeEepromPhase(2);
  hardware.writeEepromData(0x18C);
}

}  // namespace drivers::common::calibration
