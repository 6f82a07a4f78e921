// What the dispatcher and the shell call of the acquisition and output
// parts of the engine.
#pragma once

#include <cstdint>

#include "driver_contract/command_record.h"
#include "driver_contract/command_views.h"
#include "drivers/pci/board_context.h"

namespace drivers::pci {

using Record = driver_contract::CommandRecord;

// The record's words, by the name of the command that reads them.
using namespace driver_contract::record_views;

// Acquisition (configuration and run).
void adcConfigure(BoardDeviceContext& board, Record& record);
void adcArm(BoardDeviceContext& board, Record& record);
void adcDisarmCommand(BoardDeviceContext& board, Record& record);
void adcStart(BoardDeviceContext& board, Record& record);
void adcStopCommand(BoardDeviceContext& board, Record& record);
void adcSoftTrig(BoardDeviceContext& board, Record& record);
void adcGetStatus(BoardDeviceContext& board, Record& record);
void waitForStatusChg(BoardDeviceContext& board, Record& record);
// The input DMA self-test: 200000 when all 2000 scans came, else 0.
std::uint32_t adcTestInputDma(BoardDeviceContext& board, bool digital);
// Start-up of the acquisition; false when the VxD's mutex cannot be made.
bool initializeAdc(BoardDeviceContext& board);
void uninitializeAdc(BoardDeviceContext& board);
bool acquisitionDmaRunning(BoardDeviceContext& board);
void checkEventsAndMoveData(BoardDeviceContext& board);
// The acquisition DMA's interrupt: connected at open and disconnected at
// close; let through by the bridge while an acquisition is armed. Each
// interrupt is masked and wakes the acquisition thread, whose step clears
// and unmasks it (rearm) once the scans have moved; the caller of rearm
// holds the acquisition's lock and the DMA runs.
void connectAcquisitionInterrupt(BoardDeviceContext& board);
void disconnectAcquisitionInterrupt(BoardDeviceContext& board);
void enableAcquisitionInterrupt(BoardDeviceContext& board, bool on);
void rearmAcquisitionInterrupt(BoardDeviceContext& board);

// Counters, timers and digital ports.
void dioWrite(BoardDeviceContext& board, Record& record);
void dioRead(BoardDeviceContext& board, Record& record);
void ctrRead(BoardDeviceContext& board, Record& record);
void ctrSetOption(BoardDeviceContext& board, Record& record);
// Counter and timer records back to their open state, with the hardware.
void resetCountersAndTimers(BoardDeviceContext& board);
// A counter read by the scan: its records follow the configuration word.
void markCounterScanned(BoardDeviceContext& board, unsigned counter, std::uint16_t config);

// Output.
void dacMode(BoardDeviceContext& board, Record& record);
void dacWriteMany(BoardDeviceContext& board, Record& record);
void dacConfigure(BoardDeviceContext& board, Record& record);
void dacStart(BoardDeviceContext& board, Record& record);
void dacStopCommand(BoardDeviceContext& board, Record& record);
void dacArm(BoardDeviceContext& board, Record& record);
void dacDisarmCommand(BoardDeviceContext& board, Record& record);
void dacSoftTrig(BoardDeviceContext& board, Record& record);
void dacGetStatus(BoardDeviceContext& board, Record& record);
// Start-up of the output; false when the VxD's mutex cannot be made.
bool initializeDac(BoardDeviceContext& board);
void uninitializeDac(BoardDeviceContext& board);
void dacCheckEventsAndMoveData(BoardDeviceContext& board);
// The output DMA self-test: 100000 when all 1000 samples went, else 0.
std::uint32_t dacTestOutputDma(BoardDeviceContext& board);

// "LastError" of the driver's key.
void writeLastError(const char* text);

}  // namespace drivers::pci
