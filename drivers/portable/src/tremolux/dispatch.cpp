// The command table: which commands the Tremolux driver serves, in which
// handler, and which of them end with the flushing read of register 4.
#include "driver_contract/command_codes.h"
#include "driver_contract/error_numbers.h"
#include "drivers/common/requests/command_table.h"
#include "drivers/common/link/link_ops.h"
#include "drivers/common/host/os_sync.h"
#include "drivers/portable/tremolux/calibration.h"
#include "drivers/portable/tremolux/expansion.h"
#include "drivers/portable/tremolux/fifo.h"
#include "drivers/portable/tremolux/handlers.h"
#include "drivers/portable/tremolux/memory_commands.h"

namespace drivers::portable::tremolux {
namespace {

using driver_contract::Command;
namespace cerr = driver_contract::err;

// Rows that leave this out of the table get false, so only commands that ask for it pay for the
// extra read.
struct RowFlags {
  bool flushAfter = false;  // the command writes to the unit
};

void online(Unit& unit, Record& record) { record[Online::answers] = common::linkOnlineTest(unit.link, true) ? 1 : 0; }
void debugLog(Unit& unit, Record& record) { unit.log().ioctl(record); }

// DEV_DSP_CMDS has one row for all its sub-commands, so the flushing read follows those that only
// read as well as those that write.
constexpr common::CommandRow<Unit, RowFlags> kTable[] = {
    {Command::REG_READ, &regRead},
    {Command::REG_WRITE, &regWrite, {.flushAfter = true}},
    {Command::DDVER, &ddver},
    {Command::ADC_CONFIG, &adcConfigure},
    {Command::ADC_START, &adcStart},
    {Command::ADC_STOP, &adcStopCommand},
    {Command::ADC_ARM, &adcArm},
    {Command::ADC_DISARM, &adcDisarmCommand},
    {Command::ADC_SOFTTRIG, &adcSoftTrig},
    {Command::ADC_STATUS, &adcGetStatus},
    {Command::VYX_TEST, &vyxTest},
    {Command::VYX_ONLINE, &online},
    {Command::ADC_HWINFO, &adcGetHWInfo},
    {Command::ADC_CHAN_OPT, &adcOptionConfig},
    {Command::CAL_CONFIG, &calConfigure},
    {Command::DEV_DSP_CMDS, &devDspCmds, {.flushAfter = true}},
    {Command::DEBUG_LOG, &debugLog},
    {Command::SET_OPTION, &setOption},
    {Command::BLOCK_MEM_IO, &blockMemIo},
    {Command::DIO_WRITE, &dioWrite, {.flushAfter = true}},
    {Command::DIO_READ, &dioRead},
};

// The commands whose answer stands even when the link is offline.
bool answersOffline(Command command, const Record& record) {
  // Bit of the ADC_START flags that lets the command's answer stand while the link is offline.
  constexpr std::uint32_t kLastSampleFlag = 0x80;
  // The record is examined after the handler has run, so handlers must leave the register space
  // and the start flags as the caller gave them. Register reads qualify only for space 1.
  return (command == Command::REG_READ && record[RegisterAccess::space] == 1) ||
         (command == Command::ADC_START && (record[AdcStart::flags] & kLastSampleFlag) != 0) ||
         command == Command::VYX_ONLINE;
}

}  // namespace

// Runs one command: logs it, clears the error code, finds the row, calls the handler, flushes if
// the row asks for it, and last lets an offline link override the result.
void entryIoctl(Unit& unit, std::uint32_t code, Record& record) {
  // This code returns at once, with the record untouched, its error code included.
  if (code == 0xFFFFFFFF) return;
  const std::optional<Command> command = driver_contract::commandFromCode(code);
  // Codes are 4 apart, so the first code plus 8 gives index 2. A code below the first wraps to a
  // huge index, which does no harm because the index is used only when the code named a command.
  const std::uint32_t index = (code - driver_contract::kFirstCommandCode) / 4;
  if (unit.log().enabled(logcat::kCommandDispatch)) {
    // A code outside the table (beyond the last, below the first, or off a
    // multiple of 4) names no command.
    const std::string_view name = command ? driver_contract::commandLogName(index) : std::string_view("Unknown");
    // The name is a string_view, which need not end in a zero byte, so its length is passed as the
    // precision.
    unit.log().print(logcat::kCommandDispatch, "io(p%u,i%u): %.*s",
                     static_cast<unsigned>(common::getCurrentProcessor(unit.link.os)),
                     static_cast<unsigned>(common::getCurrentIrql(unit.link.os)), static_cast<int>(name.size()),
                     name.data());
  }
  // Cleared before the handler runs, since handlers may set a code only on failure; clearing it
  // later would wipe out their errors.
  record.errorCode() = cerr::kNone;
  const auto* row = common::findCommand(kTable, code);
  if (row == nullptr) {
    record.errorCode() = cerr::kNotSupportedTremolux;
  } else {
    row->handler(unit, record);
    // Depends on the row alone: the read also follows a handler that set an error code.
    if (row->extra.flushAfter) flushingRead(unit);
  }
  // Tested after the handler, so a link marked offline during the command is reported too. The
  // offline code replaces whatever was set before, even the one for an unsupported command, as a
  // code that names no command can never be exempt.
  if (unit.link.online == 0 && !(command && answersOffline(*command, record))) record.errorCode() = cerr::kNotOnline;
  unit.log().print(logcat::kCommandDispatch, "   io(p%u,i%u): done",
                   static_cast<unsigned>(common::getCurrentProcessor(unit.link.os)),
                   static_cast<unsigned>(common::getCurrentIrql(unit.link.os)));
}

}  // namespace drivers::portable::tremolux
