// The command table: which commands the Pelmora/2000 driver serves, in
// which handler, which of them log their name and which read register 0
// after the handler.
#include "driver_contract/command_codes.h"
#include "driver_contract/error_numbers.h"
#include "drivers/common/requests/command_table.h"
#include "drivers/common/link/link_ops.h"
#include "drivers/portable/pelmora2000/handlers.h"

namespace drivers::portable::pelmora2000 {
namespace {

using driver_contract::Command;
namespace err = driver_contract::err;

struct RowFlags {
  // Defaults to false, so a row in kTable that gives no flags gets neither extra.
  bool readAcqAfter = false;  // register 0 read once after the handler, value dropped
  bool logName = false;       // "entryIoctl -- IOCTL Code <name>"
};

// Gives its row a handler to call, so the command ends with kNone instead of the unsupported error
// that a missing row produces.
void nothing(Unit&, Record&) {}
void online(Unit& unit, Record& record) { record[Online::answers] = common::linkOnlineTest(unit.link, true) ? 1 : 0; }
void debugLog(Unit& unit, Record& record) { unit.log().ioctl(record); }

// The braces after a handler fill RowFlags by name; a flag left out stays false. A command without
// a row here is answered as unsupported by entryIoctl.
constexpr common::CommandRow<Unit, RowFlags> kTable[] = {
    {Command::REG_READ, &regRead},
    {Command::REG_WRITE, &regWrite, {.readAcqAfter = true}},
    {Command::DDVER, &nothing},
    {Command::DIO_WRITE, &dioWrite, {.readAcqAfter = true}},
    {Command::DIO_READ, &dioRead},
    {Command::ADC_CONFIG, &adcConfigure, {.readAcqAfter = true, .logName = true}},
    {Command::ADC_START, &adcStart, {.logName = true}},
    {Command::ADC_STOP, &adcStopCommand, {.logName = true}},
    {Command::ADC_ARM, &adcArm, {.logName = true}},
    {Command::ADC_DISARM, &adcDisarm, {.logName = true}},
    {Command::ADC_SOFTTRIG, &adcSoftTrig, {.readAcqAfter = true, .logName = true}},
    {Command::ADC_STATUS, &adcGetStatus},
    {Command::CTR_READ, &ctrRead},
    {Command::DAC_MODE, &dacMode, {.readAcqAfter = true}},
    {Command::DAC_WRITE_MANY, &dacWriteMany, {.readAcqAfter = true}},
    {Command::DAC_CONFIG, &dacConfigure, {.readAcqAfter = true}},
    {Command::DAC_START, &dacStart},
    {Command::DAC_STOP, &dacStopCommand},
    {Command::DAC_ARM, &dacArm},
    {Command::DAC_DISARM, &dacDisarmCommand},
    {Command::DAC_SOFTTRIG, &dacSoftTrig, {.readAcqAfter = true}},
    {Command::DAC_STATUS, &dacGetStatus},
    {Command::VYX_TEST, &vyxTest},
    {Command::VYX_ONLINE, &online, {.logName = true}},
    {Command::ADC_STATUS_CHG, &adcWaitStatusChange, {.logName = true}},
    {Command::ADC_HWINFO, &adcGetHWInfo},
    {Command::CAL_CONFIG, &calConfigure, {.readAcqAfter = true}},
    {Command::ADC_CHAN_OPT, &adcChanOpt, {.readAcqAfter = true, .logName = true}},
    {Command::DEV_DSP_CMDS, &calSetConstant},
    {Command::BLOCK_MEM_IO, &blockMemIo, {.readAcqAfter = true}},
    {Command::DEBUG_LOG, &debugLog},
};

}  // namespace

// Finds the row for the code, runs its handler, then lets the link state have the last word on the
// error code. Handlers report failure only through the record, so a handler that sets nothing
// succeeds.
void entryIoctl(Unit& unit, std::uint32_t code, Record& record) {
  // Returns before the record is touched: even its error code keeps the caller's value.
  if (code == 0xFFFFFFFF) return;
  record.errorCode() = err::kNone;
  const std::optional<Command> command = driver_contract::commandFromCode(code);
  const auto* row = common::findCommand(kTable, code);
  if (row == nullptr) {
    record.errorCode() = err::kNotSupportedPelmora2k;
  } else {
    if (row->extra.logName) {
      const std::string_view name = driver_contract::commandName(row->command);
      // The name is a string_view with no promised terminator, so its length goes along as the
      // precision, which printf-style formats take as an int.
      unit.log().printAlways("entryIoctl -- IOCTL Code <%.*s>\r\n", static_cast<int>(name.size()), name.data());
    }
    row->handler(unit, record);
    // Runs whether or not the handler reported an error.
    if (row->extra.readAcqAfter) readAcqControl(unit);
  }
  // The link is looked at after the handler, so a drop during the handler is reported too. Offline
  // replaces whatever error was set, the unsupported one included; only a REG_READ whose space is
  // 1 keeps its own result. The space field is read for REG_READ alone.
  const bool keepsOffline = command == Command::REG_READ && record[RegisterAccess::space] == 1;
  if (unit.link.online == 0 && !keepsOffline) record.errorCode() = err::kNotOnline;
}

void regRead(Unit& unit, Record& record) {
  const std::optional<std::uint32_t> reg = translateRegisterIndex(record[RegisterAccess::index] & 0xFFFF);
  if (!reg) {
    record.errorCode() = err::kRegisterOutOfRange;
    return;
  }
  // Only the low half is replaced: a field of 0x12340000 and a register reading 0x00AB give
  // 0x123400AB.
  record[RegisterAccess::value] = (record[RegisterAccess::value] & 0xFFFF0000) | VyxioReadWord(unit, *reg);
}

void regWrite(Unit& unit, Record& record) {
  const std::optional<std::uint32_t> reg = translateRegisterIndex(record[RegisterAccess::index] & 0xFFFF);
  if (!reg) {
    record.errorCode() = err::kRegisterOutOfRange;
    return;
  }
  VyxioWriteWord(unit, *reg, static_cast<std::uint16_t>(record[RegisterAccess::value]));
}

}  // namespace drivers::portable::pelmora2000
