/*
 * Gives calibration its register access to the EEPROM and sets up and ends a board's context,
 * stopping both workers before the members go.
 */
#include "drivers/pci/board_context.h"

namespace drivers::pci {

void BoardCalibrationHardware::writeEepromPhase(std::uint16_t phase) {
  registers_.write16(fpga::kCalEepromControl, phase);
}

void BoardCalibrationHardware::writeEepromData(std::uint16_t data) {
  // The wait follows each data access, so the next one finds the EEPROM ready.
  registers_.write16(fpga::kCalEepromData, data);
  registers_.waitNotBusy(fpga::kCalEepromBusy);
}

std::uint16_t BoardCalibrationHardware::readEepromData() {
  const std::uint16_t value = registers_.read16(fpga::kCalEepromData);
  registers_.waitNotBusy(fpga::kCalEepromBusy);
  return value;
}

// Bus and slot in the lock's name keep two boards' locks apart.
BoardDeviceContext::BoardDeviceContext(std::uint32_t index, const BoardEntry& board)
    : boardIndex(index),
      entry(board),
      capabilities(capabilitiesOf(board.deviceType)),
      location(board.location()),
      calibration(calibrationHardware, board.deviceType),
      openLock("board-ostrne2k-" + std::to_string(board.bus) + "-" + std::to_string(board.slot)) {
  // A notification event stays signalled until it is reset.
  KeInitializeEvent(&statusChangeEvent, NotificationEvent, FALSE);
}

BoardDeviceContext::~BoardDeviceContext() {
  // Threads end before the state they use goes.
  if (acquisitionWorker) acquisitionWorker->stop();
  if (outputWorker) outputWorker->stop();
}

}  // namespace drivers::pci
