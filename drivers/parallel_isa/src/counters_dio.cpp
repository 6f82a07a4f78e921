// Counters and digital ports as register windows named by two tables, and
// the digital path's speed tests.
#include <algorithm>

#include "driver_contract/error_numbers.h"
#include "drivers/parallel_isa/unit_core.h"
#include "drivers/parallel_isa/unit_records.h"
#include "kernel/irql.h"
#include "kernel/timing.h"

namespace drivers::parallel_isa {
namespace {

namespace err = driver_contract::err;

// A run of registers from base to base + largestOffset, both included. Callers name a register by
// window index and offset, never by its number.
struct RegisterWindow {
  std::uint32_t base;
  std::uint32_t largestOffset;
};

constexpr RegisterWindow kCounters[] = {{28, 2}, {96, 32}, {0, 0}};
constexpr RegisterWindow kDigitalGroups[] = {{3, 1}, {16, 5}, {96, 32}};

// The units select a digital group by a link command byte, the board by
// register 20 bit 7.
struct GroupSelection {
  bool selects;
  std::uint8_t linkCommand;
  std::uint16_t register20;
};
// Indexed by the same group number as kDigitalGroups, so both tables must keep the same order and
// length. Group 0 needs no selection and leaves the former one in place.
constexpr GroupSelection kGroupSelection[] = {{false, 0, 0}, {true, 0xCE, 0x00}, {true, 0xDE, 0x80}};

// 0, or the error for an offset past the window or past the last register
// (offset 32 of the window at 96 would name register 128).
std::uint32_t checkOffset(const RegisterWindow& window, std::uint32_t offset) {
  // The first test also keeps the sum from wrapping, since a huge offset is turned down before it
  // is added. In the window at 96, offset 31 gives register 127 and passes.
  if (offset > window.largestOffset || window.base + offset >= kRegisterCount) return err::kBadPort;
  return err::kNone;
}

// Counter commands: the window and the checked offsets, or an error.
std::uint32_t counterWindow(const CommandRecord& record, RegisterWindow* window) {
  const std::uint32_t index = record[CounterAccess::index];
  if (index >= std::size(kCounters)) return err::kBadGroup;
  *window = kCounters[index];
  // Both offsets are checked even when the record asks for no control write, so a bad control
  // offset fails the command before a register is touched.
  if (const std::uint32_t error = checkOffset(*window, record[CounterAccess::controlOffset])) return error;
  return checkOffset(*window, record[CounterAccess::dataOffset]);
}

// The product is formed in 64 bits and the divisor is at least 1, so a run too short to measure
// cannot divide by zero. 1000 accesses in 5000 ticks at 10,000,000 ticks per second give
// 2,000,000.
std::uint32_t perSecond(std::uint32_t count, std::int64_t elapsed, std::int64_t frequency) {
  const std::uint64_t ticks = std::max<std::uint64_t>(static_cast<std::uint32_t>(elapsed), 1);
  return static_cast<std::uint32_t>(std::uint64_t{count} * static_cast<std::uint64_t>(frequency) / ticks);
}

}  // namespace

void UnitCore::ctrRead(CommandRecord& record) {
  RegisterWindow window{};
  if (const std::uint32_t error = counterWindow(record, &window)) {
    record.errorCode() = error;
    return;
  }
  // Held over the control write and both data reads: another access in between could disturb the
  // control setting or split the two bytes.
  const Registers::Guard guard(registers_.lock());
  if (record[CounterAccess::writeControl] != 0) {
    registers_.soReg(window.base + record[CounterAccess::controlOffset],
                     static_cast<std::uint16_t>(record[CounterAccess::controlValue]), 0xFF);
  }
  const std::uint32_t reg = window.base + record[CounterAccess::dataOffset];
  // The same register is read twice, low byte first, so the order of these two reads matters. 0x34
  // then 0x12 gives 0x1234.
  const std::uint32_t low = registers_.read(reg);
  const std::uint32_t high = registers_.read(reg);
  record[CounterAccess::value] = low | high << 8;
}

void UnitCore::ctrWrite(CommandRecord& record) {
  RegisterWindow window{};
  if (const std::uint32_t error = counterWindow(record, &window)) {
    record.errorCode() = error;
    return;
  }
  const Registers::Guard guard(registers_.lock());
  if (record[CounterAccess::writeControl] != 0) {
    registers_.soReg(window.base + record[CounterAccess::controlOffset],
                     static_cast<std::uint16_t>(record[CounterAccess::controlValue]), 0xFF);
  }
  // Unlike ctrRead this makes a single data access, with the mask taken from the record, while the
  // control write uses the fixed mask 0xFF.
  registers_.soReg(window.base + record[CounterAccess::dataOffset],
                   static_cast<std::uint16_t>(record[CounterAccess::value]),
                   static_cast<std::uint16_t>(record[CounterAccess::mask]));
}

// Checks group and port, switches the device to the group and returns the register number, or sets
// the error and returns nullopt before anything is written. The caller must hold the register lock
// until its own access is done, because the selection is device state that another command could
// change. Group 2 with port 5 gives register 101.
std::optional<unsigned> UnitCore::selectDigitalRegister(CommandRecord& record) {
  const std::uint32_t group = record[DigitalIo::group];
  const std::uint32_t offset = record[DigitalIo::port];
  if (group >= std::size(kDigitalGroups)) {
    record.errorCode() = err::kBadGroup;
    return std::nullopt;
  }
  if (const std::uint32_t error = checkOffset(kDigitalGroups[group], offset)) {
    record.errorCode() = error;
    return std::nullopt;
  }
  const GroupSelection& selection = kGroupSelection[group];
  if (selection.selects) {
    if (model_ == Model::IsaBoard) {
      registers_.soReg(20, selection.register20, 0x80);
    } else {
      registers_.command(selection.linkCommand);
    }
  }
  return kDigitalGroups[group].base + offset;
}

void UnitCore::dioRead(CommandRecord& record) {
  const Registers::Guard guard(registers_.lock());
  const std::optional<unsigned> reg = selectDigitalRegister(record);
  if (!reg) return;
  // The byte as it is: a port's top bit is one pin, no sign.
  record[DigitalIo::value] = registers_.read(*reg);
}

void UnitCore::dioWrite(CommandRecord& record) {
  const Registers::Guard guard(registers_.lock());
  const std::optional<unsigned> reg = selectDigitalRegister(record);
  if (!reg) return;
  registers_.soReg(*reg, static_cast<std::uint16_t>(record[DigitalIo::value]),
                   static_cast<std::uint16_t>(record[DigitalIo::mask]));
}

// Times count reads of register 30 and returns reads per second. The lock is held throughout, so
// waits for it do not distort the figure, but other users of the registers are held up for the
// whole run. A count of 0 gives 0.
std::uint32_t UnitCore::dioTestInputSpeed(std::uint32_t count) {
  LARGE_INTEGER frequency{};
  const Registers::Guard guard(registers_.lock());
  const LARGE_INTEGER begin = KeQueryPerformanceCounter(&frequency);
  for (std::uint32_t i = 0; i < count; ++i) (void)registers_.read(30);
  const LARGE_INTEGER end = KeQueryPerformanceCounter(nullptr);
  return perSecond(count, end.QuadPart - begin.QuadPart, frequency.QuadPart);
}

std::uint32_t UnitCore::dioTestOutputSpeed(std::uint32_t count) {
  LARGE_INTEGER frequency{};
  const Registers::Guard guard(registers_.lock());
  const LARGE_INTEGER begin = KeQueryPerformanceCounter(&frequency);
  // Value and mask are both 0, so the figure is the cost of one whole soReg call, not of a bare
  // port write.
  for (std::uint32_t i = 0; i < count; ++i) registers_.soReg(30, 0, 0);
  const LARGE_INTEGER end = KeQueryPerformanceCounter(nullptr);
  return perSecond(count, end.QuadPart - begin.QuadPart, frequency.QuadPart);
}

}  // namespace drivers::parallel_isa
