// The command handlers where the VxD builds differ from the NT drivers.
#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>
#include <vector>

#include "driver_contract/command_codes.h"
#include "driver_contract/error_numbers.h"
#include "drivers/common/requests/user_buffer.h"
#include "drivers/common/vxd/vxd_client_event.h"
#include "drivers/parallel_isa/dispatch.h"
#include "drivers/parallel_isa/unit_records.h"
#include "drivers/parallel_isa/vxd_rate.h"
#include "vmm/vtd.h"
#include "vxd_interrupt.h"

namespace drivers::parallel_isa {
namespace {

namespace err = driver_contract::err;
using driver_contract::Command;

constexpr std::uint32_t kDriverVersion = 0x30000;
constexpr std::string_view kVersionText = kVxdVersionText;

// The version number goes into the record before the buffer is looked at, so a caller that passes
// a zero token or size still gets it, without an error. The size counts the terminating zero.
void ddver(UnitCore&, CommandRecord& record) {
  record[DriverVersion::version] = kDriverVersion;
  const std::uint32_t token = record[DriverVersion::buffer];
  const std::uint32_t size = record[DriverVersion::size];
  if (token == 0 || size == 0) return;
  const common::UserBufferLock buffer(token, size);
  if (!buffer.ok()) {
    record.errorCode() = err::kBufferNotLocked;
    return;
  }
  // One byte is kept for the terminator; the return on a zero size above keeps size - 1 from
  // wrapping. With a text of 10 characters and a size of 5, 4 are copied, the zero lands at index
  // 4 and kVersionCut is reported.
  const std::size_t copied = std::min<std::size_t>(kVersionText.size(), size - 1);
  std::memcpy(buffer.bytes().data(), kVersionText.data(), copied);
  buffer.bytes()[copied] = std::byte{0};
  record[DriverVersion::copied] = static_cast<std::uint32_t>(copied);
  if (copied < kVersionText.size()) record.errorCode() = err::kVersionCut;
}

// `count` runs of `operation`, timed on the real-time counter.
template <typename Operation>
std::uint32_t timed(std::uint32_t count, Operation operation) {
  // The operation is called once and must do all `count` items itself, since `count` only enters
  // the rate. 1,000 items in 500 ticks give 1,000 x 1,250,000 / 500 = 2,500,000.
  const std::uint64_t start = vmm::VtdGetRealTime();
  operation();
  return calcRate(count, start, vmm::VtdGetRealTime());
}

// Answers a number of failed runs, not a rate; a nonzero testcomm() is a failure.
std::uint32_t linkTests(UnitCore& core, std::uint32_t runs) {
  std::uint32_t failures = 0;
  for (std::uint32_t i = 0; i < runs; ++i) failures += core.testcomm() != 0 ? 1 : 0;
  return failures;
}

// One string read of a half FIFO less one sample after the test
// acquisition has filled it.
std::uint32_t fifoInputSpeed(UnitCore& core, std::uint32_t count) {
  const std::uint32_t half = core.halfFullCount();
  if (half == 0 || !core.fillHalfFull()) return 0;
  // A half FIFO of 512 with a count of 1,000 gives 511 samples, a count of 100 gives 99, and 0
  // stays 0 instead of wrapping.
  const std::uint32_t samples = std::min(half, count) - (std::min(half, count) > 0 ? 1 : 0);
  // Allocated before the clock starts, so that only the FIFO read is timed.
  std::vector<std::uint16_t> buffer(half);
  const std::uint32_t rate = timed(samples, [&] {
    core.registers().readFifo(std::span<std::uint16_t>(buffer.data(), samples));
  });
  core.adcDisarm();
  return rate;
}

std::uint32_t digitalInputSpeed(UnitCore& core, std::uint32_t count) {
  Registers& registers = core.registers();
  // Taken before the timing starts, so a wait for the lock does not lower the rate, and held until
  // the last read.
  const Registers::Guard guard(registers.lock());
  return timed(count, [&] {
    for (std::uint32_t i = 0; i < count; ++i) (void)registers.read(30);
  });
}

std::uint32_t digitalOutputSpeed(UnitCore& core, std::uint32_t count) {
  Registers& registers = core.registers();
  const Registers::Guard guard(registers.lock());
  return timed(count, [&] {
    // The third argument is the mask of bits to change: with zero, register 30 keeps its interrupt
    // bits.
    for (std::uint32_t i = 0; i < count; ++i) registers.soReg(30, 0, 0);
  });
}

struct VxdTestRow {
  std::uint32_t subCode;
  std::uint32_t (*run)(UnitCore& core, std::uint32_t count);  // null: nothing runs
  bool boardOnly;
};

// Sub-code 1, the interrupt test, is served apart: it runs only where the
// VxD took an interrupt and then marks the run in every VxD.
constexpr std::uint32_t kInterruptTest = 1;
// Sub-codes without a function are still known ones: 2 answers with ran and result at zero and no
// error, while a sub-code missing here gives kBadSubCode.
constexpr VxdTestRow kVxdTests[] = {
    {0, linkTests, false},
    {kInterruptTest, nullptr, false},
    {2, nullptr, false},
    {3, fifoInputSpeed, false},
    {4, [](UnitCore& core, std::uint32_t n) { return core.dacTestFifoOutputSpeed(n); }, true},
    {5, digitalInputSpeed, false},
    {6, digitalOutputSpeed, false},
};

void entryTest(UnitCore& core, CommandRecord& record) {
  // Cleared first, because several paths below return without writing either field.
  record[VyxTest::ran] = 0;
  record[VyxTest::result] = 0;
  const bool board = core.model() == Model::IsaBoard;
  const auto* row = std::ranges::find(kVxdTests, record[VyxTest::test], &VxdTestRow::subCode);
  if (row == std::end(kVxdTests)) {
    record.errorCode() = err::kBadSubCode;
    return;
  }
  if (row->subCode == kInterruptTest) {
    VxdInterrupt* interrupt = core.vxdInterrupt();
    if (interrupt == nullptr || !interrupt->inUse()) return;
    record[VyxTest::ran] = 1;
    record[VyxTest::result] = interrupt->test(record[VyxTest::argument]);
    return;
  }
  if (row->run == nullptr || (row->boardOnly && !board)) return;
  record[VyxTest::result] = row->run(core, record[VyxTest::argument]);
  // Outside the board the result is filled in but `ran` stays 0, so a zero there does not prove
  // that nothing ran.
  if (board) record[VyxTest::ran] = 1;
}

// A transfer may ask to be stepped by time-out even where the interrupt
// paces the steps (flags bit 2); the request lasts until ADC_STOP.
constexpr std::uint32_t kForcePolling = 0x4;

void adcStart(UnitCore& core, CommandRecord& record) {
  const bool running = core.transferActive();
  // Set before the start so that the new transfer begins with its own choice. A start during a
  // running transfer must not change how that one is paced.
  if (!running) core.setVxdForcedPolling((record[AdcStart::flags] & kForcePolling) != 0);
  core.adcStart(record);
}

// A stop that ends a running transfer tells the client through its event.
void adcStop(UnitCore& core, CommandRecord&) {
  // Read before the stop, so that both values describe the transfer being ended; a stop while idle
  // signals nothing.
  const bool running = core.transferActive();
  const vmm::Ring0Event event = core.clientEvent();
  core.adcStop();
  core.setVxdForcedPolling(false);
  if (running) common::vxdSignalClientEvent(event);
}

void notSupported(UnitCore&, CommandRecord& record) { record.errorCode() = err::kNotSupportedBoard; }

// Wraps a UnitCore method as a plain function, so the table below can hold it as a Handler.
template <auto Method>
void call(UnitCore& core, CommandRecord& record) {
  (core.*Method)(record);
}

using Handler = void (*)(UnitCore& core, CommandRecord& record);

struct Override {
  Command command;
  Handler handler;
  bool kelthornOnly;
};

// The first row that fits the command and model wins. A row marked kelthornOnly is passed over on
// other models, where DIO_READ, for example, goes on to dispatchCommand.
constexpr Override kOverrides[] = {
    {Command::DDVER, ddver, false},
    {Command::VYX_TEST, entryTest, false},
    {Command::ADC_START, adcStart, false},
    {Command::ADC_STOP, adcStop, false},
    {Command::ADC_STATUS_CHG, notSupported, false},
    {Command::DIO_WRITE, call<&UnitCore::dioWrite>, true},
    {Command::DIO_READ, call<&UnitCore::dioRead>, true},
    {Command::CTR_WRITE, call<&UnitCore::ctrWrite>, true},
    {Command::CTR_READ, call<&UnitCore::ctrRead>, true},
};

}  // namespace

void vxdDispatchCommand(UnitCore& core, std::uint32_t code, CommandRecord& record) {
  const std::optional<Command> command = driver_contract::commandFromCode(code);
  if (command) {
    for (const Override& row : kOverrides) {
      if (row.command != *command || (row.kelthornOnly && core.model() != Model::Kelthorn)) continue;
      // Handlers such as ddver write an error code only on failure, so an old one must be cleared
      // here.
      record.errorCode() = err::kNone;
      row.handler(core, record);
      return;
    }
  }
  // Reached with the record untouched, for unknown codes as well as for commands without a fitting
  // row.
  dispatchCommand(core, code, record);
}

}  // namespace drivers::parallel_isa
