/*
 * Routes a numeric command code to the code that serves it for the core's model. dispatchCommand
 * clears the record's error, turns the code into a Command and looks up a handler in that model's
 * table. The tables build on each other: the input table is extended for Pelmora, and that one for
 * the board. Handlers answer through the record, writing results and, on failure, an error number.
 */
#include "drivers/parallel_isa/dispatch.h"

#include <array>

#include "driver_contract/command_codes.h"
#include "driver_contract/error_numbers.h"
#include "drivers/parallel_isa/unit_records.h"

namespace drivers::parallel_isa {
namespace {

namespace err = driver_contract::err;
using driver_contract::Command;
using Handler = void (*)(UnitCore& core, CommandRecord& record);
using Table = std::array<Handler, driver_contract::kCommandCount>;

constexpr std::uint32_t kNotOnBoard = 128;

// An index past the last register sets the error and leaves the value field as it came in, so
// callers must look at the error first.
void regRead(UnitCore& core, CommandRecord& record) {
  const std::uint32_t reg = record[RegisterAccess::index];
  if (reg >= kRegisterCount) {
    record.errorCode() = err::kRegisterOutOfRange;
    return;
  }
  // A byte of 0x80 is answered as 0xFFFFFF80 on the board and as 0x80 on the units.
  const std::uint8_t value = core.registers().read(reg);
  // The board's byte travels sign-extended, the units' zero-extended.
  record[RegisterAccess::value] =
      core.model() == Model::IsaBoard ? static_cast<std::uint32_t>(static_cast<std::int8_t>(value)) : value;
}

void regWrite(UnitCore& core, CommandRecord& record) {
  const std::uint32_t reg = record[RegisterAccess::index];
  if (reg >= kRegisterCount) {
    record.errorCode() = err::kRegisterOutOfRange;
    return;
  }
  // Only the low 8 bits of the value are written; 0x1FF writes 0xFF.
  core.registers().write(reg, static_cast<std::uint8_t>(record[RegisterAccess::value]));
}

// An empty body is enough: dispatchCommand has already set the error to kNone, so the command is
// accepted with no effect.
void success(UnitCore&, CommandRecord&) {}
void notOnBoard(UnitCore&, CommandRecord& record) { record.errorCode() = kNotOnBoard; }

void online(UnitCore& core, CommandRecord& record) { record[Online::answers] = core.registers().online() ? 1 : 0; }

// VYX_TEST sub-codes: which run a test, and on which driver.
struct TestRow {
  std::uint32_t subCode;
  std::uint32_t (*run)(UnitCore& core, std::uint32_t argument);  // null: result 0
  bool boardOnly;
};

// Returns how many of the runs failed, so 0 means that each run got through, or that none was
// asked for.
std::uint32_t baseAddressValid(UnitCore& core, std::uint32_t runs) {
  std::uint32_t failures = 0;
  for (std::uint32_t i = 0; i < runs; ++i) failures += core.testcomm() != 0 ? 1 : 0;
  return failures;
}

constexpr TestRow kTests[] = {
    {0, baseAddressValid, false},
    {1, nullptr, false},
    {2, [](UnitCore& core, std::uint32_t) { return core.dmaUsageTest(); }, true},
    {3, [](UnitCore& core, std::uint32_t n) { return core.adcTestFifoInputSpeed(n); }, false},
    {4, [](UnitCore& core, std::uint32_t n) { return core.dacTestFifoOutputSpeed(n); }, true},
    {5, [](UnitCore& core, std::uint32_t n) { return core.dioTestInputSpeed(n); }, false},
    {6, [](UnitCore& core, std::uint32_t n) { return core.dioTestOutputSpeed(n); }, false},
};

// Looks the sub-code up in kTests and runs its test. Both outputs are zeroed first, so a row
// without a function answers 0 and no error, and an unknown sub-code returns zeros with
// kBadSubCode. The ran field becomes 1 only on the board; on the units it stays 0 even when a test
// did run.
void entryTest(UnitCore& core, CommandRecord& record) {
  record[VyxTest::ran] = 0;
  record[VyxTest::result] = 0;
  const bool board = core.model() == Model::IsaBoard;
  for (const TestRow& row : kTests) {
    if (row.subCode != record[VyxTest::test]) continue;
    // The units answer the board's tests with 0, having run nothing.
    if (row.run == nullptr || (row.boardOnly && !board)) return;
    record[VyxTest::result] = row.run(core, record[VyxTest::argument]);
    if (board) record[VyxTest::ran] = 1;
    return;
  }
  record.errorCode() = err::kBadSubCode;
}

// Wraps a UnitCore method as a plain function of the Handler type. The method is a template
// argument, so nothing has to be stored and the table can hold bare function pointers.
template <auto Method>
void call(UnitCore& core, CommandRecord& record) {
  (core.*Method)(record);
}
// The same for methods that take no record. They have no way to report an error, so these commands
// answer kNone.
template <auto Method>
void callPlain(UnitCore& core, CommandRecord&) {
  (core.*Method)();
}

// A second set for the same command replaces the first, so a derived table can override what it
// inherits.
void set(Table& table, Command command, Handler handler) { table[static_cast<std::size_t>(command)] = handler; }

// What every driver of the family serves: registers, analog input, tests.
Table inputTable() {
  // Starts with null in each slot. A command left unset stays null, and dispatchCommand then
  // answers kNotSupportedBoard.
  Table table{};
  set(table, Command::REG_READ, regRead);
  set(table, Command::REG_WRITE, regWrite);
  set(table, Command::DDVER, success);
  set(table, Command::ADC_CONFIG, call<&UnitCore::adcConfigure>);
  set(table, Command::ADC_START, call<&UnitCore::adcStart>);
  set(table, Command::ADC_STOP, callPlain<&UnitCore::adcStop>);
  set(table, Command::ADC_ARM, call<&UnitCore::adcArm>);
  set(table, Command::ADC_DISARM, callPlain<&UnitCore::adcDisarm>);
  set(table, Command::ADC_SOFTTRIG, callPlain<&UnitCore::adcSoftTrig>);
  set(table, Command::ADC_STATUS, call<&UnitCore::adcGetStatus>);
  set(table, Command::ADC_STATUS_CHG, call<&UnitCore::waitForStatusChg>);
  set(table, Command::VYX_TEST, entryTest);
  set(table, Command::VYX_ONLINE, online);
  return table;
}

// PELMR adds digital I/O, counters and the static DACs.
Table pelmoraTable() {
  Table table = inputTable();
  set(table, Command::DIO_WRITE, call<&UnitCore::dioWrite>);
  set(table, Command::DIO_READ, call<&UnitCore::dioRead>);
  set(table, Command::CTR_WRITE, call<&UnitCore::ctrWrite>);
  set(table, Command::CTR_READ, call<&UnitCore::ctrRead>);
  set(table, Command::DAC_MODE, call<&UnitCore::dacMode>);
  set(table, Command::DAC_WRITE, success);
  set(table, Command::DAC_WRITE_MANY, call<&UnitCore::dacWriteMany>);
  return table;
}

// OSTRNE adds the waveform FIFO.
Table boardTable() {
  // Starts from a copy, so changes here do not reach the Pelmora table. DAC_STOP and DAC_STATUS
  // get a handler of their own and so answer kNotOnBoard, where an empty slot would give
  // kNotSupportedBoard.
  Table table = pelmoraTable();
  set(table, Command::DAC_CONFIG, call<&UnitCore::dacConfigure>);
  set(table, Command::DAC_START, call<&UnitCore::dacStart>);
  set(table, Command::DAC_ARM, call<&UnitCore::dacArm>);
  set(table, Command::DAC_DISARM, callPlain<&UnitCore::dacDisarm>);
  set(table, Command::DAC_SOFTTRIG, success);
  set(table, Command::DAC_STOP, notOnBoard);
  set(table, Command::DAC_STATUS, notOnBoard);
  return table;
}

// The tables are built on the first call and then shared, read-only, by all cores. The board's
// table is also the fallback for a model value that has no case.
const Table& tableOf(Model model) {
  static const Table kKelthorn = inputTable();
  static const Table kPelmora = pelmoraTable();
  static const Table kBoard = boardTable();
  switch (model) {
    case Model::Kelthorn:
      return kKelthorn;
    case Model::Pelmora:
      return kPelmora;
    case Model::IsaBoard:
      break;
  }
  return kBoard;
}

}  // namespace

void dispatchCommand(UnitCore& core, std::uint32_t code, CommandRecord& record) {
  record.errorCode() = err::kNone;
  const std::optional<Command> command = driver_contract::commandFromCode(code);
  // An unknown code and a command this model does not serve both end as a null handler, so the
  // caller gets the same error for either.
  const Handler handler = command ? tableOf(core.model())[static_cast<std::size_t>(*command)] : nullptr;
  if (handler == nullptr) {
    record.errorCode() = err::kNotSupportedBoard;
    return;
  }
  handler(core, record);
}

}  // namespace drivers::parallel_isa
