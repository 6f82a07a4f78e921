// BLOCK_MEM_IO: blocks of the processor's memories and the EEPROM images.
#pragma once

#include "drivers/portable/tremolux/engine.h"

namespace drivers::portable::tremolux {

void blockMemIo(Unit& unit, Record& record);

}  // namespace drivers::portable::tremolux
