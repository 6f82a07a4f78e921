// The commands that reach the flashes: BLOCK_MEM_IO's boot-flash and
// ADC-flash classes, and the whole-page ADC-flash sub-commands of
// DEV_DSP_CMDS. The caller's buffer holds bytes for the boot flash and
// 16-bit words for the ADC flash.
#include <cstring>
#include <vector>

#include "driver_contract/command_views.h"
#include "driver_contract/error_numbers.h"
#include "drivers/common/requests/user_buffer.h"
#include "drivers/portable/tremolux/flash.h"
#include "drivers/portable/tremolux/memory_commands.h"

namespace drivers::portable::tremolux {
namespace {

namespace cerr = driver_contract::err;
using namespace driver_contract::record_views;

// Carries flash requests from a command record to the boot-flash and ADC-flash routines and puts
// their result in the record's error code. A read or write bounds its address and count, locks the
// caller's buffer and then calls the device routine, which checks the page and the combined range.
// An erase goes straight to the device routine and ignores address, count and buffer. BLOCK_MEM_IO
// picks the operation from the record, while the DEV_DSP_CMDS entries work on whole ADC pages.
enum Operation : std::uint32_t { kRead = 0, kWrite = 1, kErase = 2 };
constexpr std::uint32_t kUnknownClass = 128;

template <typename T>
std::span<T> typedSpan(const common::UserBufferLock& lock, std::size_t count) {
  // The span borrows the locked memory, so the lock must outlive it.
  return {reinterpret_cast<T*>(lock.bytes().data()), count};
}

std::uint32_t bootFlash(Unit& unit, std::uint32_t operation, std::uint32_t page, std::uint32_t address,
                        std::uint32_t count, std::uint32_t buffer) {
  if (operation == kErase) return dspFlashErasePage(unit, page);
  // Tested in 32 bits because the cast below keeps 16: an address of 0x10005 would otherwise pass
  // as 5.
  if (address > flash::kBootPageBytes || count > flash::kBootPageBytes) return flash::kBadRange;
  const common::UserBufferLock lock(buffer, count);
  if (!lock.ok()) return cerr::kBufferNotLocked;
  const auto at = static_cast<std::uint16_t>(address);
  // For pages 0 to 2 dspFlashProgram returns 0 and writes nothing.
  return operation == kRead ? dspFlashRead(unit, at, page, typedSpan<std::uint8_t>(lock, count))
                            : dspFlashProgram(unit, at, page, typedSpan<const std::uint8_t>(lock, count));
}

std::uint32_t adcFlash(Unit& unit, std::uint32_t operation, std::uint32_t page, std::uint32_t start,
                       std::uint32_t count, std::uint32_t buffer) {
  if (operation == kErase) return adcFlashErase(unit, page);
  // Bounding count first also keeps count * 2 from wrapping: 0x80000001 would lock just 2 bytes.
  if (start > flash::kAdcPageWords || count > flash::kAdcPageWords) return flash::kBadRange;
  const common::UserBufferLock lock(buffer, count * 2);
  if (!lock.ok()) return cerr::kBufferNotLocked;
  // Copied through an aligned vector: the caller's buffer need not be.
  std::vector<std::uint16_t> words(count);
  if (operation == kRead) {
    const std::uint32_t result = adcFlashRead(unit, start, page, words);
    // Copied whatever the result; the vector starts as zeros, so a read that fails before any data
    // arrives hands back zeros.
    std::memcpy(lock.bytes().data(), words.data(), count * 2);
    return result;
  }
  std::memcpy(words.data(), lock.bytes().data(), count * 2);
  return adcFlashWrite(unit, start, page, words);
}

}  // namespace

void blockMemIoFlash(Unit& unit, Record& record, bool adc) {
  const std::uint32_t operation = record[BlockMemIo::operation];
  if (operation > kErase) {
    record.errorCode() = kUnknownClass;
    return;
  }
  // Both functions share one signature, so the record's fields are passed the same way; selector
  // is the page.
  const auto run = adc ? &adcFlash : &bootFlash;
  record.errorCode() = run(unit, operation, record[BlockMemIo::selector], record[BlockMemIo::address],
                           record[BlockMemIo::count], record[BlockMemIo::buffer]);
}

void devDspAdcFlashPage(Unit& unit, Record& record, bool write) {
  const std::uint32_t page = record[DspMemoryCommand::address];
  const std::uint32_t buffer = record[DspMemoryCommand::value];
  if (write) {
    // A failed erase skips the write and its code is reported.
    std::uint32_t result = adcFlashErase(unit, page);
    if (result == 0) result = adcFlash(unit, kWrite, page, 0, flash::kAdcPageWords, buffer);
    record.errorCode() = result;
  } else {
    record.errorCode() = adcFlash(unit, kRead, page, 0, flash::kAdcPageWords, buffer);
  }
}

void devDspAdcFlashErase(Unit& unit, Record& record) {
  // The page comes from the value field here, not from address as above, and its low 16 bits
  // count: 0x10002 erases page 2.
  record.errorCode() = adcFlashErase(unit, record[DspMemoryCommand::value] & 0xFFFF);
}

}  // namespace drivers::portable::tremolux
