// The acquisition program of a Tremolux unit's signal processor: the
// generator that writes it from the acquisition settings at an arm after a
// configuration change (one program for the /512 family, another for the
// /516), the re-derivation of its parameter block without a new program,
// and what the run step needs of the generator afterwards (auto-zero,
// sample-clock counts).
#pragma once

#include <array>
#include <cstdint>

#include "drivers/portable/tremolux/dsp_link.h"

namespace drivers::portable::tremolux {

// Answers of the generator besides 0 and kDspCommFailed.
namespace program {
inline constexpr std::uint32_t kTooManySlots = 17;    // scan or trigger slots beyond the table
inline constexpr std::uint32_t kBadLevel = 19;        // trigger level outside the converter's range
inline constexpr std::uint32_t kGainConflict = 20;    // one module channel asked two gains
inline constexpr std::uint32_t kBadPeriod = 65;       // a period the pacing cannot represent
inline constexpr std::uint16_t kOriginWord = 3;       // PM word whose bits 4..17 give the origin
inline constexpr std::uint16_t kEntryJumpWord = 16;   // PM word the sample interrupt ends in (/512)
inline constexpr std::uint16_t kCalBase = 768;        // PM 768 + 2i, 769 + 2i: slot i's constants
inline constexpr std::uint16_t kScanSlots = 0x3800;   // DM 0x3800 + i: slot i's entry word
inline constexpr std::uint16_t kTriggerSlots = 0x3880;
inline constexpr std::uint16_t kThresholds = 0x3900;  // DM 0x3900 + 3k .. + 2
inline constexpr std::uint16_t kAutoZeroResult = 0x38DF;
}  // namespace program

// The /516 timing the generator chose (sample time and the delay counts).
struct Timing516 {
  std::uint32_t sampleNs = 0;          // t
  std::uint32_t postDelay = 0;         // dp, samples of t between post-trigger scans
  std::uint32_t preDelay = 0;          // dq
  std::uint32_t settling = 0;          // s
  std::uint32_t triggerSettling = 0;   // s'
  std::uint32_t scanCount = 0;         // c
  std::uint32_t triggerCount = 0;      // e
  bool mode2 = false;
  bool operatorPlus = false;
};

// The generator's part of the engine; cleared with it at open.
struct ProgramState {
  // The run step's auto-zero is owed (every /516 program except types 26, 27).
  bool autoZeroPending = false;
  // Pacer counts of the last /516 generation: q for the plain sample and
  // those of the post- and pre-trigger periods (unit registers 0, 2, 1).
  std::uint8_t sampleClock = 0, postSampleClock = 0, preSampleClock = 0;
  Timing516 timing;
  // The trigger settling flag of mode 3 with a complex trigger: kept from
  // the last configuration that had a third trigger channel.
  bool complexSettling = false;
  // Where each pass of the last generation ended: the passes agree when
  // every routine emitted the same words in both.
  std::array<std::uint16_t, 2> passEnd{};
  // Which /516 comparison-routine variants this pass has emitted already.
  std::array<bool, 64> comparisonEmitted{};
};

ProgramState& programState(Unit& unit);

// Generates and uploads the family's program (both passes) and its
// parameter block, unit registers and trigger hardware; 0, 17, 19, 20, 65 or
// 119. The run's arm step calls it when the configuration changed.
std::uint32_t armBuildProgram(Unit& unit);
std::uint32_t armBuildProgram512(Unit& unit);
// The /512 scan table's first-slot kind (0 analog first, 1 digital first of
// several, 2 digital alone) and its settling slot (1 when the first
// programmed entry's channel needs one); both 0 for an empty table.
struct SlotLayout512 {
  unsigned kind = 0;
  unsigned settling = 0;
};
SlotLayout512 slotLayout512(Unit& unit);
std::uint32_t armBuildProgram516(Unit& unit);
// The re-arm path: counts, pacer, scan slots and trigger hardware of the
// current settings written into the program already loaded; 0, 17, 65, 119.
std::uint32_t adcRederive(Unit& unit);
std::uint32_t adcRederive512(Unit& unit);
std::uint32_t adcRederive516(Unit& unit);

// A complex-trigger threshold in microvolts as the code the comparison
// routines compare the sample with; 0 or an error (19, 16, 20).
std::uint32_t armGetComplexTriggerLevel(Unit& unit, unsigned channel, std::uint32_t gainCode, bool bipolar,
                                        std::int64_t microvolts, std::uint16_t& code);

// The /516 program's parts the run and the tests reach directly.
std::uint32_t armTiming516(Unit& unit, Timing516& timing);
// 0, or the trigger-level conversion's error (19).
std::uint32_t armLoadScan516(Unit& unit);
void armDelays516(Unit& unit);
void armDLTriggerLevel516(Unit& unit, std::uint16_t value, bool dacB);
void armDLTrigPulse516(Unit& unit);
void armDLTrigPattern516(Unit& unit);

// Count and pacing splits: no counter of the routines exceeds 10,000.
struct CounterSplit {
  std::uint16_t inner = 0, outer = 0;
};
// A count n >= 1: inner (n - 1) mod 10,000 + 1, outer (n - 1) / 10,000 + 1.
CounterSplit splitCount(std::uint32_t n);

}  // namespace drivers::portable::tremolux
