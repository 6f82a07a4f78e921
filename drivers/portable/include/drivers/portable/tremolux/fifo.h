// The sample FIFO's set-up and queries beyond the command words: type and
// size, finite mode, scan position, pointers, the arm's mode, the purge of
// partial scans, SET_OPTION, the half-full measurement and the FIFO tests.
#pragma once

#include <cstdint>

#include "drivers/portable/tremolux/engine.h"

namespace drivers::portable::tremolux {

namespace fifo {
inline constexpr std::uint32_t kType1 = 1, kType2 = 2;
inline constexpr std::uint32_t kType1Size = 65536;
inline constexpr std::uint16_t kPacked = 0x0001, kOverflow = 0x0002, kFinite = 0x0004;
inline constexpr std::uint8_t kNotEmpty = 0x08, kHalfFull = 0x04, kIdle = 0x80;
inline constexpr std::uint32_t kSizeLimited = 68;
}  // namespace fifo

void adcFifoTypeAndSize(Unit& unit);
void adcFifoSetFiniteSize(Unit& unit, std::uint32_t n);
void adcFifoSetScanPos(Unit& unit, std::uint32_t position);
std::uint32_t adcFifoReadRdPointer(Unit& unit);
std::uint32_t adcFifoReadWrPointer(Unit& unit);
std::uint32_t adcFifoSetMode(Unit& unit);
void adcFifoPurgePartialScans(Unit& unit);
// SET_OPTION (the result in word 0).
void setOption(Unit& unit, Record& record);
// Fills the FIFO with the uploaded fill routine until it shows half full; 0 or 119.
std::uint32_t armInitFifoHalfFull(Unit& unit, bool flag1, bool flag2);

// The processor's control registers, first routine and sample vector; 0 or 119.
std::uint32_t armInitDSPxxx(Unit& unit);

// Loads and starts the simulated acquisition: the unit's processor writes
// `count` words of the pattern of `mode` (0 shift sequence, 1 pattern
// words, 2 ADC-flash words from `start`) to the FIFO; 0 or 119.
std::uint32_t armSimulatedAcquisition(Unit& unit, std::uint16_t fifoCommand, std::uint32_t count,
                                      std::uint32_t frequency, std::uint32_t mode, std::uint16_t start = 0);
// The same program loaded, with the unit's pacer set, but not started (ADC_ARM starts it).
std::uint32_t loadSimulatedAcquisition(Unit& unit, std::uint16_t fifoCommand, std::uint32_t count,
                                       std::uint32_t frequency, std::uint32_t mode, std::uint16_t start = 0);
// Polls the event status every 2 ms until the unit shows idle, goes
// offline or `samples` at the slowest pacer rate (with 2 s to spare) have
// had their time; false when it never showed idle.
bool waitForIdle(Unit& unit, const char* who, std::uint64_t samples);
std::uint32_t adcTestFifoAddrDataBusTest(Unit& unit);
std::uint32_t adcTestFifoMemCellTest(Unit& unit);
// Samples per second the host reads from a FIFO the processor filled; 0 on
// a failure, 0xFFFFFFFF when no time passed.
std::uint32_t adcTestFifoInputSpeed(Unit& unit);

}  // namespace drivers::portable::tremolux
