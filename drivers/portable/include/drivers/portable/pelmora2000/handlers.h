// The Pelmora/2000 engine's entries and command handlers, by area. The
// dispatcher (dispatch.cpp) maps command codes onto them.
#pragma once

#include <cstdint>

#include "driver_contract/command_views.h"
#include "drivers/portable/pelmora2000/engine.h"

namespace drivers::portable::pelmora2000 {

// The record's words, by the name of the command that reads them.
using namespace driver_contract::record_views;

// Shell entries.
bool entryInitDevice(Unit& unit);
void entryIoctl(Unit& unit, std::uint32_t code, Record& record);
void entryUninitDevice(Unit& unit);
const common::UnitFamily& pelmoraFamily();

// Bring-up. prepareEngine sets up what every attempt needs: the register
// lock, the status-change event, the calibration memory and, for a network
// unit, its transport.
void prepareEngine(Unit& unit);
bool SynchronizeAndTestFPGA(Unit& unit);
bool verifyProgSequence(Unit& unit);
bool initializeAdc(Unit& unit);
bool uninitializeAdc(Unit& unit);
bool initializePxm46(Unit& unit);
// The port pair a network unit uses: its "InterruptLevel", or its key number
// when that is 0 (the configuration store writes 0 for every network unit).
std::uint32_t networkPortPair(std::uint32_t interruptLevel, std::uint32_t unitNumber);

// Registers.
void regRead(Unit& unit, Record& record);
void regWrite(Unit& unit, Record& record);

// Acquisition configuration.
void adcConfigure(Unit& unit, Record& record);
void adcGetHWInfo(Unit& unit, Record& record);
void setupPacerClock(Unit& unit);

// Acquisition run.
void adcArm(Unit& unit, Record& record);
void adcDisarm(Unit& unit, Record& record);
void adcStart(Unit& unit, Record& record);
void adcStopCommand(Unit& unit, Record& record);
void adcSoftTrig(Unit& unit, Record& record);
void adcGetStatus(Unit& unit, Record& record);
void adcWaitStatusChange(Unit& unit, Record& record);
void adcDisarmAcquisition(Unit& unit, bool wait);
void adcStop(Unit& unit, bool wait);
// The event-task step; true while armed.
bool adcEvent(Unit& unit);

// Calibration.
void calConfigure(Unit& unit, Record& record);
void calSetConstant(Unit& unit, Record& record);

// Analog output.
std::uint8_t probePxm46(Unit& unit);
void dacMode(Unit& unit, Record& record);
void dacWriteMany(Unit& unit, Record& record);
void dacConfigure(Unit& unit, Record& record);
void dacStart(Unit& unit, Record& record);
void dacStopCommand(Unit& unit, Record& record);
void dacArm(Unit& unit, Record& record);
void dacDisarmCommand(Unit& unit, Record& record);
void dacSoftTrig(Unit& unit, Record& record);
void dacGetStatus(Unit& unit, Record& record);
std::uint32_t dacDisarm(Unit& unit);
std::uint32_t dacStop(Unit& unit);

// Digital I/O and counters.
void dioRead(Unit& unit, Record& record);
void dioWrite(Unit& unit, Record& record);
void ctrRead(Unit& unit, Record& record);
void adcChanOpt(Unit& unit, Record& record);
void setCounterDefaults(Unit& unit);
void setTimerDefaults(Unit& unit);
// A counter the scan list reads: its configuration word goes to the unit at
// arm and the counter runs.
void startScannedCounter(Unit& unit, unsigned counter, std::uint16_t config);

// Self-tests and flash.
void vyxTest(Unit& unit, Record& record);
void blockMemIo(Unit& unit, Record& record);
std::uint32_t adcTestFifoInputSpeed(Unit& unit);
std::uint32_t flashEraseSector(Unit& unit, std::uint32_t sector);
std::uint32_t flashProgram(Unit& unit, std::uint32_t address, const std::uint8_t* bytes, std::uint32_t n);
std::uint32_t flashRead(Unit& unit, std::uint32_t address, std::uint8_t* bytes, std::uint32_t n);
std::uint8_t fpgaVersion(Unit& unit);

}  // namespace drivers::portable::pelmora2000
