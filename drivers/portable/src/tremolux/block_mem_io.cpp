// BLOCK_MEM_IO by memory class: blocks of data or program memory (one
// 32-bit entry per word), and the bytes of a bank's module or option image
// with the identification header write. The flash classes 2 and 3 are
// flash_commands.cpp's; the network unit's file (6) is not served by this
// engine and answers as an unknown class.
#include <algorithm>
#include <cstring>
#include <vector>

#include "driver_contract/command_views.h"
#include "driver_contract/error_numbers.h"
#include "drivers/common/requests/user_buffer.h"
#include "drivers/portable/tremolux/memories.h"
#include "drivers/portable/tremolux/memory_commands.h"

namespace drivers::portable::tremolux {
namespace {

namespace cerr = driver_contract::err;
using namespace driver_contract::record_views;

// The values are compared directly with the kind word of the caller's record, so they must keep
// their numbers. blockMemIo passes 2 and 3 on to blockMemIoFlash.
enum Kind : std::uint32_t {
  kDataMemory = 0, kProgramMemory = 1, kBootFlash = 2, kAdcFlash = 3, kModuleImage = 4, kOptionImage = 5
};
// The order matters: memoryBlock accepts values up to kWrite and imageBlock up to kWriteHeader,
// each with a single comparison.
enum Operation : std::uint32_t { kRead = 0, kWrite = 1, kWriteHeader = 2 };
constexpr std::uint32_t kUnknownClass = 128;
constexpr std::uint32_t kMemoryWords = 0x4000;

// Validates everything before touching the DSP, then moves one word per pass. A successful run
// leaves the record's error code as it was, unlike imageBlock, which stores its helper's result
// there.
void memoryBlock(Unit& unit, Record& record, bool program) {
  const std::uint32_t address = record[BlockMemIo::address], count = record[BlockMemIo::count];
  const std::uint32_t operation = record[BlockMemIo::operation];
  if (operation > kWrite) {
    record.errorCode() = kUnknownClass;
    return;
  }
  // Subtracting instead of adding keeps a huge count from wrapping round 32 bits; the first test
  // keeps the subtraction from going below zero. Address 0x3FFF with count 2 fails since 2 > 1,
  // while address 0x4000 with count 0 passes and moves nothing.
  if (address > kMemoryWords || count > kMemoryWords - address) {
    record.errorCode() = image::kOutOfRange;
    return;
  }
  // The range check has capped count at 0x4000, so the size is at most 65536 bytes and the
  // multiplication cannot overflow.
  const common::UserBufferLock buffer(record[BlockMemIo::buffer], count * 4);
  if (!buffer.ok()) {
    record.errorCode() = cerr::kBufferNotLocked;
    return;
  }
  // Lives for the whole loop and, being declared after the buffer lock, is destroyed before the
  // buffer is unlocked.
  DspSequence sequence(unit);
  std::byte* entries = buffer.bytes().data();
  for (std::uint32_t k = 0; k < count; ++k) {
    const auto at = static_cast<std::uint16_t>(address + k);
    std::uint32_t entry = 0;
    if (operation == kRead) {
      entry = program ? dspReadPM(unit, at) : dspReadDM(unit, at);
      std::memcpy(entries + 4 * k, &entry, 4);
    } else {
      // Copying by bytes asks no alignment of the caller's buffer. A data memory write then keeps
      // only the low 16 bits: entry 0x12345 is stored as 0x2345.
      std::memcpy(&entry, entries + 4 * k, 4);
      if (program) dspWritePM(unit, at, entry, true);
      else dspWriteDM(unit, at, static_cast<std::uint16_t>(entry), true);
    }
  }
}

void imageBlock(Unit& unit, Record& record, bool option) {
  const std::uint32_t bank = record[BlockMemIo::selector], count = record[BlockMemIo::count];
  const std::uint32_t operation = record[BlockMemIo::operation];
  if (operation > kWriteHeader) {
    record.errorCode() = kUnknownClass;
    return;
  }
  // A header write consumes exactly one byte, whatever count the caller gave, so data[0] below
  // exists even when count is 0.
  const std::uint32_t bytes = operation == kWriteHeader ? 1 : count;
  if (bytes > image::kBytes) {
    record.errorCode() = image::kOutOfRange;
    return;
  }
  const common::UserBufferLock buffer(record[BlockMemIo::buffer], bytes);
  if (!buffer.ok()) {
    record.errorCode() = cerr::kBufferNotLocked;
    return;
  }
  auto data = std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(buffer.bytes().data()), bytes);
  // eepromReadStruct serves both directions; its last argument is true for a write.
  record.errorCode() = operation == kWriteHeader
                           ? writeIdHeader(unit, bank, option, data[0])
                           : eepromReadStruct(unit, record[BlockMemIo::address], bank, option, data, operation == kWrite);
}

}  // namespace

void blockMemIo(Unit& unit, Record& record) {
  switch (record[BlockMemIo::kind]) {
    case kDataMemory: memoryBlock(unit, record, false); break;
    case kProgramMemory: memoryBlock(unit, record, true); break;
    case kBootFlash: blockMemIoFlash(unit, record, false); break;
    case kAdcFlash: blockMemIoFlash(unit, record, true); break;
    case kModuleImage: imageBlock(unit, record, false); break;
    case kOptionImage: imageBlock(unit, record, true); break;
    default: record.errorCode() = kUnknownClass; break;
  }
}

}  // namespace drivers::portable::tremolux
