// REG_READ and REG_WRITE: unit registers, the parallel port's own
// registers, and the signal processor's two memories, by address space.
#include "driver_contract/error_numbers.h"
#include "drivers/common/link/register_command.h"
#include "drivers/portable/tremolux/handlers.h"
#include "kernel/port_io.h"

namespace drivers::portable::tremolux {
namespace {

namespace cerr = driver_contract::err;

// spaceOf uses the raw value from the record as an index into kSpaces, so these numbers must keep
// matching the order of the rows there. A new space needs both a value here and a row in the same
// place.
enum Space : std::uint32_t { kUnitRegister = 0, kPortRegister = 1, kDataMemory = 2, kProgramMemory = 3 };

constexpr std::uint32_t kPortRegisters = 6;    // base + 0 .. + 5
constexpr std::uint32_t kFirstWidePort = 4;    // + 4 and + 5 are 16-bit
constexpr std::uint32_t kStatusPort = 1;       // not writable

// One row per address space. regRead and regWrite compare the index with the row's limit before
// they call either pointer, so the accessors below do no range check of their own and must not be
// called with an unchecked index.
struct SpaceRow {
  std::uint32_t indexes;  // valid indexes are 0 .. indexes - 1
  std::uint32_t (*read)(Unit&, std::uint32_t index);
  void (*write)(Unit&, std::uint32_t index, std::uint32_t value);
};

std::uintptr_t portAddress(Unit& unit, std::uint32_t index) { return unit.link.portRegister[index]; }

std::uint32_t readUnit(Unit& unit, std::uint32_t index) { return readRegister(unit, index); }
// Just the low 8 bits of the caller's value reach the register; 0x1FF is written as 0xFF.
void writeUnit(Unit& unit, std::uint32_t index, std::uint32_t value) {
  writeRegister(unit, index, static_cast<std::uint8_t>(value));
}

std::uint32_t readPort(Unit& unit, std::uint32_t index) {
  if (index >= kFirstWidePort) return READ_PORT_USHORT(reinterpret_cast<PUSHORT>(portAddress(unit, index)));
  return READ_PORT_UCHAR(reinterpret_cast<PUCHAR>(portAddress(unit, index)));
}
// The value is cut to the width of the port: 0x12345 goes out as 0x2345 at index 4, but as 0x45 at
// index 0.
void writePort(Unit& unit, std::uint32_t index, std::uint32_t value) {
  if (index >= kFirstWidePort) {
    WRITE_PORT_USHORT(reinterpret_cast<PUSHORT>(portAddress(unit, index)), static_cast<USHORT>(value));
  } else {
    WRITE_PORT_UCHAR(reinterpret_cast<PUCHAR>(portAddress(unit, index)), static_cast<UCHAR>(value));
  }
}

std::uint32_t readDm(Unit& unit, std::uint32_t index) { return dspReadDM(unit, static_cast<std::uint16_t>(index)); }
void writeDm(Unit& unit, std::uint32_t index, std::uint32_t value) {
  dspWriteDM(unit, static_cast<std::uint16_t>(index), static_cast<std::uint16_t>(value), true);
}
std::uint32_t readPm(Unit& unit, std::uint32_t index) { return dspReadPM(unit, static_cast<std::uint16_t>(index)); }
// A program word has 24 bits, so the mask drops the top byte: 0x12345678 is written as 0x345678.
void writePm(Unit& unit, std::uint32_t index, std::uint32_t value) {
  dspWritePM(unit, static_cast<std::uint16_t>(index), value & 0xFFFFFF, true);
}

constexpr SpaceRow kSpaces[] = {
    {common::kUnitRegisterCount, &readUnit, &writeUnit},
    {kPortRegisters, &readPort, &writePort},
    {dsp::kDmShadowWords, &readDm, &writeDm},
    {dsp::kDmShadowWords, &readPm, &writePm},
};

// Gives nullptr for a space of 4 or more. Both callers then return without setting an error code,
// unlike the case of a bad index.
const SpaceRow* spaceOf(const Record& record) {
  const std::uint32_t space = record[RegisterAccess::space];
  return space < std::size(kSpaces) ? &kSpaces[space] : nullptr;
}

}  // namespace

void regRead(Unit& unit, Record& record) {
  const SpaceRow* space = spaceOf(record);
  if (space == nullptr) return;
  const std::uint32_t index = record[RegisterAccess::index];
  // The limit itself is already out of range: for the port registers index 5 passes and 6 is
  // refused. On refusal the value field keeps what the caller sent.
  if (index >= space->indexes) {
    record.errorCode() = cerr::kRegisterOutOfRange;
    return;
  }
  record[RegisterAccess::value] = space->read(unit, index);
}

// The dispatcher ends it with the flushing read, also after an error.
void regWrite(Unit& unit, Record& record) {
  const SpaceRow* space = spaceOf(record);
  if (space == nullptr) return;
  const std::uint32_t index = record[RegisterAccess::index];
  // The status port can be read but not written. The space is compared too, because index 1 is an
  // ordinary writable index in the other spaces.
  const bool refused = record[RegisterAccess::space] == kPortRegister && index == kStatusPort;
  if (index >= space->indexes || refused) {
    record.errorCode() = cerr::kRegisterOutOfRange;
    return;
  }
  space->write(unit, index, record[RegisterAccess::value]);
}

}  // namespace drivers::portable::tremolux
