// BLOCK_MEM_IO: blocks of the processor's memories and the EEPROM images.
#pragma once

#include "drivers/portable/tremolux/engine.h"

namespace drivers::portable::tremolux {

void blockMemIo(Unit& unit, Record& record);
// BLOCK_MEM_IO's flash classes: the boot flash (adc false) or the ADC flash.
void blockMemIoFlash(Unit& unit, Record& record, bool adc);
// DEV_DSP_CMDS: a whole ADC-flash page written (erased first) from or read
// into the caller's buffer, and a page erased.
void devDspAdcFlashPage(Unit& unit, Record& record, bool write);
void devDspAdcFlashErase(Unit& unit, Record& record);
// DEV_DSP_CMDS 2: a word for the main unit's option serial lines, or one of
// the calibration overrides.
void devDspSetWord(Unit& unit, Record& record);

}  // namespace drivers::portable::tremolux
