// The command table: which commands the Pelmora/2000 driver serves, in
// which handler, which of them log their name and which read register 0
// after the handler.
#include <array>

#include "driver_contract/command_codes.h"
#include "driver_contract/error_numbers.h"
#include "drivers/common/link_ops.h"
#include "drivers/portable/pelmora2000/handlers.h"

namespace drivers::portable::pelmora2000 {
namespace {

using driver_contract::Command;
namespace err = driver_contract::err;

using Handler = void (*)(Unit&, Record&);

struct CommandRow {
  Handler handler = nullptr;
  bool readAcqAfter = false;  // register 0 read once after the handler, value dropped
  bool logName = false;       // "entryIoctl -- IOCTL Code <name>"
};

void nothing(Unit&, Record&) {}
void online(Unit& unit, Record& record) { record[Online::answers] = common::linkOnlineTest(unit.link, true) ? 1 : 0; }
void debugLog(Unit& unit, Record& record) { unit.log().ioctl(record); }

using Table = std::array<CommandRow, driver_contract::kCommandCount>;

constexpr Table makeTable() {
  Table t{};
  auto set = [&t](Command c, Handler h, bool readAfter = false, bool logName = false) {
    t[static_cast<std::size_t>(c)] = {h, readAfter, logName};
  };
  set(Command::REG_READ, &regRead);
  set(Command::REG_WRITE, &regWrite, true);
  set(Command::DDVER, &nothing);
  set(Command::DIO_WRITE, &dioWrite, true);
  set(Command::DIO_READ, &dioRead);
  set(Command::ADC_CONFIG, &adcConfigure, true, true);
  set(Command::ADC_START, &adcStart, false, true);
  set(Command::ADC_STOP, &adcStopCommand, false, true);
  set(Command::ADC_ARM, &adcArm, false, true);
  set(Command::ADC_DISARM, &adcDisarm, false, true);
  set(Command::ADC_SOFTTRIG, &adcSoftTrig, true, true);
  set(Command::ADC_STATUS, &adcGetStatus);
  set(Command::CTR_READ, &ctrRead);
  set(Command::DAC_MODE, &dacMode, true);
  set(Command::DAC_WRITE_MANY, &dacWriteMany, true);
  set(Command::DAC_CONFIG, &dacConfigure, true);
  set(Command::DAC_START, &dacStart);
  set(Command::DAC_STOP, &dacStopCommand);
  set(Command::DAC_ARM, &dacArm);
  set(Command::DAC_DISARM, &dacDisarmCommand);
  set(Command::DAC_SOFTTRIG, &dacSoftTrig, true);
  set(Command::DAC_STATUS, &dacGetStatus);
  set(Command::VYX_TEST, &vyxTest);
  set(Command::VYX_ONLINE, &online, false, true);
  set(Command::ADC_STATUS_CHG, &adcWaitStatusChange, false, true);
  set(Command::ADC_HWINFO, &adcGetHWInfo);
  set(Command::CAL_CONFIG, &calConfigure, true);
  set(Command::ADC_CHAN_OPT, &adcChanOpt, true, true);
  set(Command::DEV_DSP_CMDS, &calSetConstant);
  set(Command::BLOCK_MEM_IO, &blockMemIo, true);
  set(Command::DEBUG_LOG, &debugLog);
  return t;
}
constexpr Table kTable = makeTable();

}  // namespace

void entryIoctl(Unit& unit, std::uint32_t code, Record& record) {
  if (code == 0xFFFFFFFF) return;
  record.errorCode() = err::kNone;
  const std::optional<Command> command = driver_contract::commandFromCode(code);
  const CommandRow* row = command ? &kTable[static_cast<std::size_t>(*command)] : nullptr;
  if (row == nullptr || row->handler == nullptr) {
    record.errorCode() = err::kNotSupportedPelmora2k;
  } else {
    if (row->logName) {
      const std::string_view name = driver_contract::commandName(*command);
      unit.log().printAlways("entryIoctl -- IOCTL Code <%.*s>\r\n", static_cast<int>(name.size()), name.data());
    }
    row->handler(unit, record);
    if (row->readAcqAfter) readAcqControl(unit);
  }
  const bool keepsOffline = command == Command::REG_READ && record[RegisterAccess::space] == 1;
  if (unit.link.online == 0 && !keepsOffline) record.errorCode() = err::kNotOnline;
}

void regRead(Unit& unit, Record& record) {
  const std::optional<std::uint32_t> reg = translateRegisterIndex(record[RegisterAccess::index] & 0xFFFF);
  if (!reg) {
    record.errorCode() = err::kRegisterOutOfRange;
    return;
  }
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
