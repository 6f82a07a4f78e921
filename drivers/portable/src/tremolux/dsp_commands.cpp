// DEV_DSP_CMDS: the signal processor's memories, the unit's low-level
// registers and the engine's switches, by sub-command.
#include <algorithm>

#include "driver_contract/error_numbers.h"
#include "drivers/common/link/link_ops.h"
#include "drivers/portable/tremolux/expansion_diagnostics.h"
#include "drivers/portable/tremolux/fifo.h"
#include "drivers/portable/tremolux/handlers.h"
#include "drivers/portable/tremolux/memory_commands.h"

namespace drivers::portable::tremolux {
namespace {

namespace cerr = driver_contract::err;

enum Memory : std::uint32_t { kDataMemory = 0, kProgramMemory = 1 };

// Memory requests name a 14-bit address; a larger one never reaches the
// shadows.
bool addressInRange(Record& record) {
  // Must run before the callers narrow the address to 16 bits: 0x10005 would otherwise become 5
  // and reach a valid word. On failure it has already set the error code, so callers just return.
  if (record[DspMemoryCommand::address] <= dsp::kAddressMask) return true;
  record.errorCode() = cerr::kRegisterOutOfRange;
  return false;
}

void readMemory(Unit& unit, Record& record) {
  const std::uint32_t memory = record[DspMemoryCommand::selector];
  // A selector other than 0 or 1 returns with the value field unchanged and no error code; only a
  // bad address sets one.
  if ((memory != kDataMemory && memory != kProgramMemory) || !addressInRange(record)) return;
  const auto address = static_cast<std::uint16_t>(record[DspMemoryCommand::address]);
  record[DspMemoryCommand::value] = memory == kDataMemory ? dspReadDM(unit, address) : dspReadPM(unit, address);
}

void writeMemory(Unit& unit, Record& record) {
  const std::uint32_t memory = record[DspMemoryCommand::selector];
  if ((memory != kDataMemory && memory != kProgramMemory) || !addressInRange(record)) return;
  const auto address = static_cast<std::uint16_t>(record[DspMemoryCommand::address]);
  const std::uint32_t value = record[DspMemoryCommand::value];
  if (memory == kDataMemory) {
    // Data memory takes the low 16 bits of the value, while program memory below gets the value
    // unnarrowed because its words are wider.
    dspWriteDM(unit, address, static_cast<std::uint16_t>(value), true);
  } else {
    dspWritePM(unit, address, value, true);
  }
}

void firmware(Unit& unit, Record& record) { record[DspMemoryCommand::value] = firmwareField(unit); }
void flush(Unit& unit, Record&) { dspFlush(unit); }
void programOrigin(Unit& unit, Record& record) {
  // The origin is the 14-bit address field in bits 4..17 of program word 3: a word of 0x1A00F
  // gives 0x1A00. armInitDSPxxx extracts it the same way.
  record[DspMemoryCommand::address] = (dspReadPM(unit, 3) >> 4) & 0x3FFF;
}

void setInputMode(Unit& unit, Record& record) {
  // Keeps the low byte only, so 0x102 is stored as 2.
  engineOf(unit).inputMode = static_cast<std::uint8_t>(record[DspMemoryCommand::value]);
}

// Register 5 written, then the status read (its value is not answered).
template <std::uint8_t kControlValue>
void pulseControl(Unit& unit, Record&) {
  // The control value is a template argument so that each instance fits the plain SubCommand
  // signature; the table uses 12 for sub-command 11 and 8 for sub-command 19.
  writeRegister(unit, reg::kControl, kControlValue);
  flushingRead(unit);
}

void triggerFlags(Unit& unit, Record& record) {
  constexpr std::uint8_t kEnabled = 0xC0;
  // Any nonzero value writes 0xC0 and zero writes 0. The flags are written before the FIFO is
  // reset, and the status read comes last.
  writeRegister(unit, reg::kTriggerFlags, record[DspMemoryCommand::value] != 0 ? kEnabled : 0);
  adcFifoReset(unit, 0);
  flushingRead(unit);
}

void status(Unit& unit, Record& record) { record[DspMemoryCommand::value] = readRegister(unit, reg::kStatus); }
void fifoCommand(Unit& unit, Record& record) {
  // The command word comes from the address field, not the value field, and is not held to the
  // 14-bit address range.
  dspWriteDM(unit, 0x3100, static_cast<std::uint16_t>(record[DspMemoryCommand::address]), true);
}
void pacerLowWord(Unit& unit, Record& record) {
  // Pacer1 is the high byte: 0x12 there and 0x34 in Pacer0 answer 0x1234. The two bytes come from
  // separate reads, and Pacer2 has to be asked for with sub-command 16.
  record[DspMemoryCommand::value] = std::uint32_t{readRegister(unit, reg::kPacer1)} << 8 | readRegister(unit, reg::kPacer0);
}
void pacerHigh(Unit& unit, Record& record) { record[DspMemoryCommand::value] = readRegister(unit, reg::kPacer2); }
void inputSpeed(Unit& unit, Record& record) { record[DspMemoryCommand::value] = adcTestFifoInputSpeed(unit); }
void frontEndWord(Unit& unit, Record& record) {
  dspWriteDM(unit, 0x3000, static_cast<std::uint16_t>(record[DspMemoryCommand::value]), true);
}

// This and the other switch handlers only store into the engine; they write no register or memory
// of the unit themselves.
void optionCalibrationOn(Unit& unit, Record&) { engineOf(unit).optionCalibration = true; }
void optionCalibrationOff(Unit& unit, Record&) { engineOf(unit).optionCalibration = false; }
void programVariant(Unit& unit, Record& record) { engineOf(unit).programVariant = record[DspMemoryCommand::value]; }
void triggerSwap(Unit& unit, Record& record) { engineOf(unit).triggerSwap = record[DspMemoryCommand::value]; }
void triggerPattern(Unit& unit, Record& record) { engineOf(unit).triggerPattern = record[DspMemoryCommand::value]; }
// Both flash page sub-commands share one routine; the last argument selects writing (true) or
// reading (false).
void adcFlashPageWrite(Unit& unit, Record& record) { devDspAdcFlashPage(unit, record, true); }
void adcFlashPageRead(Unit& unit, Record& record) { devDspAdcFlashPage(unit, record, false); }
void controlLines(Unit& unit, Record& record) { record[DspMemoryCommand::value] = testExpControlLines(unit); }
// The dispatcher's flushing read still follows this, as it does every sub-command.
void detach(Unit& unit, Record&) { common::vyxProtocol(unit.link, common::protocol::kNone); }

using SubCommand = void (*)(Unit&, Record&);
struct SubCommandRow {
  std::uint32_t number;
  SubCommand run;
};
// Rows are found by number, not by position, so their order is free (20 stands after 25) and gaps
// are allowed: 7 has no row. Numbers must stay unique, because the search stops at the first
// match. Sub-commands 28 to 32 share one handler, which receives the whole record with the
// sub-command number in it.
constexpr SubCommandRow kSubCommands[] = {
    {0, &readMemory},          {1, &writeMemory},          {2, &devDspSetWord},    {3, &adcFlashPageWrite},
    {4, &adcFlashPageRead},    {5, &devDspAdcFlashErase},  {6, &setInputMode},     {8, &firmware},
    {9, &flush},               {10, &programOrigin},       {11, &pulseControl<12>}, {12, &triggerFlags},
    {13, &status},             {14, &fifoCommand},         {15, &pacerLowWord},    {16, &pacerHigh},
    {17, &inputSpeed},         {18, &frontEndWord},       {19, &pulseControl<8>},     {21, &optionCalibrationOn},
    {22, &optionCalibrationOff}, {23, &programVariant},    {24, &triggerSwap},     {25, &detach},
    {20, &devDspPrepareReadBack}, {26, &triggerPattern}, {27, &controlLines},
    {28, &devDspExpansionDiagnostic}, {29, &devDspExpansionDiagnostic}, {30, &devDspExpansionDiagnostic},
    {31, &devDspExpansionDiagnostic}, {32, &devDspExpansionDiagnostic},
};

}  // namespace

// Looks the sub-command up and hands the record on unchanged; checking the other fields is left to
// each handler.
void devDspCmds(Unit& unit, Record& record) {
  const std::uint32_t number = record[DspMemoryCommand::subCommand];
  const auto row = std::find_if(std::begin(kSubCommands), std::end(kSubCommands),
                                [number](const SubCommandRow& r) { return r.number == number; });
  // A number without a row, such as 7 or 33, is refused before any handler touches the unit.
  if (row == std::end(kSubCommands)) {
    record.errorCode() = err::kRefused;
    return;
  }
  row->run(unit, record);
}

}  // namespace drivers::portable::tremolux
