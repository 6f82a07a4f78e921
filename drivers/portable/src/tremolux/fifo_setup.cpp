// The sample FIFO's type and size, finite mode, scan position, pointers,
// the mode an arm sets, the purge at the end of a finite run, and SET_OPTION.
#include "driver_contract/error_numbers.h"
#include "drivers/common/engine/acq_status.h"
#include "drivers/common/link/link_ops.h"
#include "drivers/portable/tremolux/fifo.h"
#include "drivers/portable/tremolux/handlers.h"

namespace drivers::portable::tremolux {
namespace {

namespace cerr = driver_contract::err;
using namespace fifo;

// Identifies the sample FIFO from its configuration word, then sets it up, reads its pointers and
// drains it through 16-bit command words. The type and size that adcFifoTypeAndSize finds go into
// the engine's FifoState, and the mode, purge and option code branch on that type, so detection
// has to come first. Option 2 just records finiteMode, which adcFifoSetMode later turns into a
// scan position and a reset with kFinite. After a finite run the purge measures the position read
// back against that starting position.
constexpr std::uint32_t kFifoLog = logcat::kSampleFifo | logcat::kInfo;
// Selects lie in bits 4 to 7 and are ORed onto the command shadow, so the shadow must have those
// bits clear for the intended word to answer.
enum Select : std::uint16_t {
  kConfig = 4 << 4, kScanPosition = 5 << 4, kReadLow = 8 << 4, kReadHigh = 9 << 4, kWriteLow = 10 << 4,
  kWriteHigh = 11 << 4
};
constexpr std::uint16_t kType2Flag = 0x0100, kSizeCode = 0x000F;
constexpr unsigned kSizeShift = 23;
constexpr std::uint16_t kParameter = 0x8000, kScanPositionParameter = 0x8400;
constexpr std::uint32_t kScanPositions = 1024;
constexpr std::uint32_t kFiniteTopBits = 3;  // bits 24..25 of the size

// A word the FIFO answers for a read select, then the plain shadow again.
std::uint16_t readSelect(Unit& unit, std::uint16_t select) {
  std::uint16_t word = 0;
  // The select is still the last command written on return; callers follow with the bare shadow,
  // once per group of reads.
  fifoWrCmd(unit, static_cast<std::uint16_t>(engineOf(unit).fifo.commandShadow | select), &word);
  return word;
}

std::uint32_t readPointer(Unit& unit, std::uint16_t low, std::uint16_t high) {
  // Halves 0x0012 (high) and 0x5678 (low) give 0x00125678.
  const std::uint32_t value = readSelect(unit, low) | std::uint32_t{readSelect(unit, high)} << 16;
  fifoWrCmd(unit, engineOf(unit).fifo.commandShadow);
  return value;
}

std::uint16_t readScanPosition(Unit& unit) {
  const std::uint16_t position = readSelect(unit, kScanPosition);
  fifoWrCmd(unit, engineOf(unit).fifo.commandShadow);
  unit.log().print(kFifoLog, "\tadcFifoReadScanPosition::%u", position);
  return position;
}

bool packed(Unit& unit) { return (engineOf(unit).fifo.commandShadow & kPacked) != 0; }
// A packed scan takes three words per channel: 4 channels make 12 words, against 4 unpacked.
std::uint32_t scanWords(Unit& unit) { return engineOf(unit).acq.chanCount * (packed(unit) ? 3 : 1); }

}  // namespace

void adcFifoTypeAndSize(Unit& unit) {
  FifoState& state = engineOf(unit).fifo;
  adcFifoReset(unit, 0);
  const std::uint16_t config = readSelect(unit, kConfig);
  fifoWrCmd(unit, state.commandShadow);
  unit.log().print(kFifoLog, "\t\nadcFifoTypeAndSize - %04x", config);
  if (config & kType2Flag) {
    state.type = kType2;
    // The low four bits count units of 0x800000: code 1 gives 0x800000, code 4 gives 0x2000000.
    state.size = static_cast<std::uint32_t>(config & kSizeCode) << kSizeShift;
  } else {
    state.type = kType1;
    state.size = kType1Size;
  }
  unit.log().print(kFifoLog, "\t    FifoType:%02x   size:%lu", state.type, static_cast<unsigned long>(state.size));
}

void adcFifoSetFiniteSize(Unit& unit, std::uint32_t n) {
  // Each command carries one byte of n, and bits 8 and 9 say which. The last takes two bits, so
  // bits 26 and up of n are dropped. setOption passes the count less one: a count of 0x2000000
  // goes out as 80FF, 81FF, 82FF, 8301.
  const std::uint16_t words[4] = {static_cast<std::uint16_t>(kParameter | (n & 0xFF)),
                                  static_cast<std::uint16_t>(0x8100 | ((n >> 8) & 0xFF)),
                                  static_cast<std::uint16_t>(0x8200 | ((n >> 16) & 0xFF)),
                                  static_cast<std::uint16_t>(0x8300 | ((n >> 24) & kFiniteTopBits))};
  for (std::uint16_t word : words) fifoWrCmd(unit, word);
  unit.log().print(kFifoLog, "\tadcFifoSetFiniteSize -- %lu  %04x  %04x  %04x  %04x", static_cast<unsigned long>(n),
                   words[0], words[1], words[2], words[3]);
}

void adcFifoSetScanPos(Unit& unit, std::uint32_t position) {
  fifoWrCmd(unit, static_cast<std::uint16_t>(kScanPositionParameter | (position & 0x3FF)));
  unit.log().print(kFifoLog, "\tScanPos:%u", position);
}

std::uint32_t adcFifoReadRdPointer(Unit& unit) {
  const std::uint32_t pointer = readPointer(unit, kReadLow, kReadHigh);
  unit.log().print(kFifoLog, "\tadcFifoReadRdPointer::%lu", static_cast<unsigned long>(pointer));
  return pointer;
}

std::uint32_t adcFifoReadWrPointer(Unit& unit) {
  const std::uint32_t pointer = readPointer(unit, kWriteLow, kWriteHigh);
  unit.log().print(kFifoLog, "\tadcFifoReadWrPointer::%lu", static_cast<unsigned long>(pointer));
  return pointer;
}

std::uint32_t adcFifoSetMode(Unit& unit) {
  const FifoState& state = engineOf(unit).fifo;
  // Type 1 gets the plain reset whatever finiteMode holds; a type that is neither 1 nor 2 is
  // refused.
  if (state.type == kType1) {
    adcFifoReset(unit, 0);
    return 0;
  }
  if (state.type != kType2) return cerr::kNotSupportedTremolux;
  if (state.finiteMode) {
    unit.log().print(kFifoLog, "\tUse Finite Mode");
    // Starts one scan short of 1024, at 1020 for 4 unpacked channels. The channel count and the
    // packed bit must be settled before this call, and the purge must still see the same values.
    adcFifoSetScanPos(unit, kScanPositions - scanWords(unit));
    adcFifoReset(unit, kFinite);
  } else {
    unit.log().print(kFifoLog, "\tUse Normal Mode");
    adcFifoReset(unit, 0);
  }
  return 0;
}

void adcFifoPurgePartialScans(Unit& unit) {
  if (engineOf(unit).fifo.type != kType2) return;
  readScanPosition(unit);
  const std::uint32_t position = readScanPosition(unit) & 0x3FF;
  // With 4 unpacked channels, position 1022 leaves 2 words to discard. Position 1020 is the
  // starting point: it gives 4, a whole scan, so nothing is partial and the count becomes 0.
  std::uint32_t partial = kScanPositions - position;
  if (partial == scanWords(unit)) partial = 0;
  unit.log().print(kFifoLog, "\tadcFifoPurgePartialScans:%u  packed:%d  chans:%u", partial, packed(unit) ? 1 : 0,
                   engineOf(unit).acq.chanCount);
  adcFifoSetCommand(unit, false, kFinite);
  // The link check ends the loop early when the device is lost; otherwise it could run for up to
  // 1024 reads.
  for (std::uint32_t k = 0; k < partial && unit.link.online != 0; ++k) {
    std::uint16_t discarded = 0;
    common::linkReadFifo(unit.link, std::span<std::uint16_t>(&discarded, 1));
  }
}

void setOption(Unit& unit, Record& record) {
  FifoState& state = engineOf(unit).fifo;
  const std::uint32_t value = record[SetOption::value];
  const bool type2 = state.type == kType2;
  std::uint32_t result = 0;
  switch (record[SetOption::option]) {
    case 1:
      if (type2) adcFifoSetCommand(unit, value != 0, kOverflow);
      else result = cerr::kNotSupportedTremolux;
      break;
    case 2:
      // Takes effect at the next adcFifoSetMode. On other types the flag is forced off as well as
      // the option being refused.
      state.finiteMode = type2 && value != 0;
      if (!type2) result = cerr::kNotSupportedTremolux;
      break;
    case 3:
      if (!type2) {
        result = cerr::kNotSupportedTremolux;
      } else if (value > state.size) {
        // Too large a count is cut to the FIFO's size and still programmed; kSizeLimited tells the
        // caller so.
        adcFifoSetFiniteSize(unit, state.size - 1);
        result = kSizeLimited;
      } else {
        adcFifoSetFiniteSize(unit, value - 1);
      }
      break;
    case 4: adcFifoReset(unit, 0); break;
    case 5: state.keepOnDisarm = value != 0; break;
    default: result = cerr::kNotSupportedTremolux; break;
  }
  record.errorCode() = result;
}

}  // namespace drivers::portable::tremolux
