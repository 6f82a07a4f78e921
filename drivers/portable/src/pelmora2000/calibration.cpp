// CAL_CONFIG and DEV_DSP_CMDS through the shared calibration memory. A whole
// EEPROM sequence holds the register lock, so the event step cannot split
// it.
#include "drivers/portable/pelmora2000/handlers.h"

namespace drivers::portable::pelmora2000 {

void calConfigure(Unit& unit, Record& record) {
  RegisterLock lock(unit);
  engineOf(unit).calibration->calConfigure(record);
}

void calSetConstant(Unit& unit, Record& record) {
  RegisterLock lock(unit);
  engineOf(unit).calibration->calSetConstant(record);
}

}  // namespace drivers::portable::pelmora2000
