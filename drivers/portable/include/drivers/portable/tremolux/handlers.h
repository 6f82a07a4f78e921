// The Tremolux engine's entries and command handlers, by area. The
// dispatcher (dispatch.cpp) maps command codes onto them.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "driver_contract/command_views.h"
#include "driver_contract/scan_entry.h"
#include "drivers/portable/tremolux/engine.h"

namespace drivers::portable::tremolux {

using namespace driver_contract::record_views;

// Shell entries.
bool entryInitDevice(Unit& unit);
void entryIoctl(Unit& unit, std::uint32_t code, Record& record);
void entryUninitDevice(Unit& unit);

// Bring-up and teardown.
bool initializeAdc(Unit& unit);
// The port pair a network unit uses: its "InterruptLevel", or its key number
// when that is 0.
std::uint32_t networkPortPair(std::uint32_t interruptLevel, std::uint32_t unitNumber);

// Unit registers through the link.
void writeRegister(Unit& unit, std::uint32_t reg, std::uint8_t value);
std::uint8_t readRegister(Unit& unit, std::uint32_t reg);
// The read of register 4 that ends every command writing to the unit.
void flushingRead(Unit& unit);

// Registers and memories (REG_READ, REG_WRITE).
void regRead(Unit& unit, Record& record);
void regWrite(Unit& unit, Record& record);

// Signal-processor commands (DEV_DSP_CMDS).
void devDspCmds(Unit& unit, Record& record);

// Sample FIFO commands.
void fifoWrCmd(Unit& unit, std::uint16_t command, std::uint16_t* response = nullptr);
void adcFifoSetCmdShadow(Unit& unit, bool set, std::uint16_t bits);
void adcFifoSetCommand(Unit& unit, bool set, std::uint16_t bits, std::uint16_t* response = nullptr);
void adcFifoReset(Unit& unit, std::uint16_t bits);

// Halting and disarming the unit.
void haltUnit(Unit& unit);
void adcDisarm(Unit& unit);
void adcDisarmCommand(Unit& unit, Record& record);
// The client's disarm of a run, under the run lock: the rest of the FIFO or
// stream into the caller's buffer, the unit halted, the event task told.
void disarmRun(Unit& unit);
// The transfer of a halted unit, as the client's stop ends it. Under the
// run lock.
void stopHaltedTransfer(Unit& unit);
// A client's stop asked while its disarm was handed over to the step (see
// CommandSideWatch). Under the run lock.
void stopTransferForStop(Unit& unit);
bool acquisitionArmed(Unit& unit);

// Acquisition configuration.
void adcConfigure(Unit& unit, Record& record);
// Hardware information (ADC_HWINFO).
void adcGetHWInfo(Unit& unit, Record& record);
// A channel's module options (ADC_CHAN_OPT).
void adcOptionConfig(Unit& unit, Record& record);
void adcInputStruct(Unit& unit, const Record& record, const std::vector<driver_contract::ScanEntry>& entries);
// A period as milliseconds and nanoseconds, normalised: rounded to the
// nearest 50 ns and kept between 1 us and 100 s.
void normalisePeriod(std::uint32_t& milliseconds, std::uint32_t& nanoseconds);

// Self-tests and version.
int testcomm(Unit& unit, bool reset);
std::uint32_t testcommRepeat(Unit& unit, std::uint32_t runs);
int fifoDataTest(Unit& unit);
void ddver(Unit& unit, Record& record);
void vyxTest(Unit& unit, Record& record);
std::uint32_t firmwareField(Unit& unit);

}  // namespace drivers::portable::tremolux
