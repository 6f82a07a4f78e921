// DEV_DSP_CMDS entries that reach the expansion bus for diagnostics: the
// read-back set-up, the control-line test, and the option-card entries
// that send card commands, measure the bank's first channel or store
// module-image bytes.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "driver_contract/command_views.h"
#include "driver_contract/error_numbers.h"
#include "drivers/common/host/elapsed_time.h"
#include "drivers/common/requests/user_buffer.h"
#include "drivers/portable/tremolux/expansion.h"
#include "drivers/portable/tremolux/expansion_diagnostics.h"
#include "drivers/portable/tremolux/handlers.h"
#include "drivers/portable/tremolux/memories.h"

namespace drivers::portable::tremolux {
namespace {

namespace cerr = driver_contract::err;
// Runs card diagnostics requested through a command record. devDspExpansionDiagnostic checks the
// bank, takes the run lock, selects the bank and hands over to the function for the entry, whose
// result becomes the record's error code. Those functions lock the caller's buffer through
// CallerData before they touch the card, then send commands or raw bytes and may write
// measurements back into the same buffer. testExpControlLines works separately: it reads one
// header at eight channel positions and compares them.
constexpr std::uint32_t kTestLog = logcat::kUnitBringUp;
constexpr std::uint32_t kUnknownOperation = 52, kBadBank = 17, kImageOutOfRange = 0xFFFFFFFF;
constexpr std::uint8_t kMeasureOver = 0xC5;
constexpr std::uint32_t kCardSettleMs = 10;
constexpr unsigned kBankChannels = 8;

// Record words of the entries: d2 bank, d3 operation or count, d4 the
// caller's data (a count for operation 5), d5 onward bytes of the record.
constexpr driver_contract::RecordWord kBank = driver_contract::recordWord(2),
                                      kOperation = driver_contract::recordWord(3),
                                      kData = driver_contract::recordWord(4);
constexpr std::size_t kRecordBytesFrom = 5;

void settle(const Unit& unit) { common::settleMilliseconds(unit.link.os, kCardSettleMs); }

// The caller's data of an entry, `bytes` long.
class CallerData {
 public:
  // Word d4 holds the buffer's address. Test ok() before using bytes(), and keep the object alive
  // as long as the view is in use.
  CallerData(const Record& record, std::size_t bytes) : lock_(record[kData], static_cast<std::uint32_t>(bytes)) {}
  bool ok() const { return lock_.ok(); }
  std::span<std::uint8_t> bytes() const {
    const std::span<std::byte> b = lock_.bytes();
    return {reinterpret_cast<std::uint8_t*>(b.data()), b.size()};
  }

 private:
  common::UserBufferLock lock_;
};

// A card command followed by its data from the caller.
std::uint32_t commandWithData(Unit& unit, const Record& record, std::uint8_t command, std::size_t count) {
  // Commands without data leave d4 unread, so it need not hold a usable address for them.
  if (count == 0) {
    expansionCommand(unit, command, {});
    return 0;
  }
  const CallerData data(record, count);
  if (!data.ok()) return cerr::kBufferNotLocked;
  expansionCommand(unit, command, data.bytes());
  return 0;
}

// Entry 29: bytes straight onto the bus.
std::uint32_t rawBytes(Unit& unit, const Record& record) {
  const std::uint32_t count = record[kOperation];
  if (count == 0) return 0;
  const CallerData data(record, count);
  if (!data.ok()) return cerr::kBufferNotLocked;
  // No command byte or count is added; the caller supplies the complete bus sequence.
  for (std::uint8_t b : data.bytes()) devExpWrite(unit, b);
  return 0;
}

std::uint32_t measurements(Unit& unit, const Record& record, unsigned bank, std::size_t count) {
  if (count == 0) return 0;
  const CallerData data(record, count);
  if (!data.ok()) return cerr::kBufferNotLocked;
  // Each byte is a fresh measurement of the bank's first channel, so the buffer ends up as a
  // series in time.
  for (std::uint8_t& b : data.bytes()) b = measuredByte(unit, bank);
  return 0;
}

// Up to `count` bytes of the record from word 5 on, as they lie.
std::vector<std::uint8_t> recordBytes(const Record& record, std::size_t count) {
  // Clamped to the bytes that lie between word 5 and the end of the record, so a larger count
  // yields a shorter result and the copy stays inside the record.
  std::vector<std::uint8_t> bytes(std::min(count, (driver_contract::kRecordWords - kRecordBytesFrom) * 4));
  std::memcpy(bytes.data(), record.word.data() + kRecordBytesFrom, bytes.size());
  return bytes;
}

std::uint32_t cardOperation(Unit& unit, Record& record, unsigned bank) {
  struct Plain {
    std::uint32_t operation;
    std::uint8_t command;
    std::size_t dataBytes;
  };
  // Each row holds the operation, the command byte and the number of data bytes taken from the
  // caller. Operation 2 thus sends 0xDD, the count 9 and nine bytes. Operations 3, 5, 8 and 11
  // need their own steps below.
  constexpr Plain kPlain[] = {{0, 0xDB, 3}, {1, 0xDF, 0}, {2, 0xDD, 9}, {4, 0xDC, 0},
                              {6, 0xD0, 0}, {7, 0xD2, 0}, {9, 0xD9, 2}, {10, 0xDA, 0}};
  const std::uint32_t operation = record[kOperation];
  for (const Plain& p : kPlain)
    if (p.operation == operation) return commandWithData(unit, record, p.command, p.dataBytes);
  switch (operation) {
    case 3: {  // a ramp of n levels, each measured
      const CallerData first(record, 1);
      if (!first.ok()) return cerr::kBufferNotLocked;
      // Copied out now because the measurements overwrite the same buffer from its first byte. The
      // caller passes n there and must provide room for n results.
      const std::uint8_t n = first.bytes()[0];
      const std::uint8_t data[] = {n};
      expansionCommand(unit, 0xDE, data);
      settle(unit);
      const std::uint32_t r = measurements(unit, record, bank, n);
      // Sent even when the measurements failed, since the ramp command has already gone out.
      expansionCommand(unit, kMeasureOver, {});
      return r;
    }
    case 5: {
      // Here d4 is a count and no address; its low byte is used, which keeps it within the
      // one-byte count of the command.
      const std::vector<std::uint8_t> bytes = recordBytes(record, record[kData] & 0xFF);
      expansionCommand(unit, 0xD1, bytes);
      return 0;
    }
    case 8: {  // sixteen blocks of 128 bytes
      constexpr std::size_t kBlock = 128, kBlocks = 16;
      const CallerData data(record, kBlock * kBlocks);
      if (!data.ok()) return cerr::kBufferNotLocked;
      // Every block is a command of its own with a count of 128; block 2, for example, starts at
      // offset 256. The whole 2048 bytes are locked beforehand, so a bad buffer sends nothing.
      for (std::size_t b = 0; b < kBlocks; ++b) expansionCommand(unit, 0xD3, data.bytes().subspan(b * kBlock, kBlock));
      return 0;
    }
    case 11: {
      const CallerData data(record, 2);
      if (!data.ok()) return cerr::kBufferNotLocked;
      expansionCommand(unit, 0xD4, {});
      settle(unit);
      // The cast to a signed word makes the shift keep the sign: a reading of 0x8000 becomes -128
      // and is stored as 0xFF80. Channels count from 1 with eight per bank, so bank 1 is measured
      // on channel 9.
      const auto high = static_cast<std::int16_t>(static_cast<std::int16_t>(measureChannel(unit, bank * kBankChannels + 1)) >> 8);
      std::memcpy(data.bytes().data(), &high, sizeof high);
      expansionCommand(unit, kMeasureOver, {});
      return 0;
    }
    default: return kUnknownOperation;
  }
}

// Entry 31: two trim bytes of a channel's gain, high-pass and low-pass
// setting into the bank's module image.
std::uint32_t storeTrims(Unit& unit, Record& record, unsigned bank) {
  constexpr std::size_t kFirstTable = 1741, kSecondTable = 2389;
  const CallerData data(record, 17);
  if (!data.ok()) return cerr::kBufferNotLocked;
  // The 17 bytes hold three 32-bit indexes, then one trim at byte 12 and the other at byte 16. The
  // copy avoids relying on the alignment of the caller's buffer.
  std::uint32_t index[3];
  std::memcpy(index, data.bytes().data(), sizeof index);
  const std::uint32_t channel = record[kOperation];
  // The channel is tested before 1 is subtracted from it, as a 0 would wrap around.
  if (channel < 1 || channel > kBankChannels || index[0] > 8 || index[1] > 2 || index[2] > 2) return kImageOutOfRange;
  // Each channel takes 9 x 3 x 3 = 81 entries. Channel 2 with indexes 3, 1, 2 gives 81 + 27 + 3 +
  // 2 = 113, so the trims land at 1854 and 2502. Eight channels fill 648 entries, exactly the
  // distance between the two tables.
  const std::size_t at = 81 * (channel - 1) + 9 * index[0] + 3 * index[1] + index[2];
  Image& image = imageStore(unit).images[bank][0];
  // The second table lies higher, so this test covers the first as well; it also catches an image
  // that is empty or too short.
  if (kSecondTable + at >= image.size()) return kImageOutOfRange;
  image[kFirstTable + at] = data.bytes()[12];
  image[kSecondTable + at] = data.bytes()[16];
  return 0;
}

std::uint32_t sendAndMeasure(Unit& unit, Record& record, unsigned bank) {
  const CallerData data(record, 1);
  if (!data.ok()) return cerr::kBufferNotLocked;
  const std::vector<std::uint8_t> bytes = recordBytes(record, record[kOperation]);
  for (std::uint8_t b : bytes) devExpWrite(unit, b);
  // Stores the high byte of the signed reading as it is, without the offset that measuredByte
  // applies.
  data.bytes()[0] = static_cast<std::uint8_t>(measureChannel(unit, bank * kBankChannels + 1) >> 8);
  expansionCommand(unit, kMeasureOver, {});
  return 0;
}

}  // namespace

std::uint8_t measuredByte(Unit& unit, unsigned bank) {
  const auto m = static_cast<std::int16_t>(measureChannel(unit, bank * kBankChannels + 1));
  // Shifts the signed range to 0 through 255: -32768 gives 0, 0 gives 0x80 and 32767 gives 0xFF.
  return static_cast<std::uint8_t>((m + 0x8000) >> 8);
}

void devDspPrepareReadBack(Unit& unit, Record&) {
  const std::lock_guard guard(engineOf(unit).run.lock);
  enterReadBack(unit);
}

std::uint32_t testExpControlLines(Unit& unit) {
  constexpr unsigned kPositions = 8, kHeaderBank = 1;
  ImageStore& store = imageStore(unit);
  std::array<std::uint8_t, image::kHeaderBytes> reference{};
  std::uint32_t result = 0;
  for (unsigned k = 0; k < kPositions; ++k) {
    const unsigned channel = read_back::kChannel + 8 * k;
    std::array<std::uint8_t, image::kHeaderBytes> header{};
    store.readBackChannel = channel;
    const std::uint32_t error = eepromReadStruct(unit, 0, kHeaderBank, false, header, false);
    // Put back straight after the read, so later read-backs use the usual channel again whether or
    // not this one failed.
    store.readBackChannel = read_back::kChannel;
    unit.log().print(kTestLog, "testExpControlLines: chan %u, bank %u, errorCode %u\n", channel, k, error);
    std::string line = "   header: ";
    for (std::uint8_t b : header) {
      char cell[8];
      std::snprintf(cell, sizeof cell, " %4d", b);
      line += cell;
    }
    unit.log().print(kTestLog, "%s\n", line.c_str());
    if (k == 0) reference = header;
    // Bit k marks a position with a read error or a header unlike that of position 0. Differences
    // at positions 2 and 5 give 0x24; bit 0 can be set by an error alone, as that header is
    // compared with itself.
    if (error != 0 || header != reference) result |= 1u << k;
  }
  return result;
}

void devDspExpansionDiagnostic(Unit& unit, Record& record) {
  const std::uint32_t entry = record[DspMemoryCommand::subCommand];
  const std::uint32_t bank = record[kBank];
  if (bank < 1 || bank > expansion::kLastBank) {
    record.errorCode() = kBadBank;
    return;
  }
  // Held from the bank select to the end of the entry, so that other holders of the run lock
  // cannot change the bank in between.
  const std::lock_guard guard(engineOf(unit).run.lock);
  selectBank(unit, bank);
  switch (entry) {
    case 28: record.errorCode() = cardOperation(unit, record, bank); break;
    case 29: record.errorCode() = rawBytes(unit, record); break;
    case 30: record.errorCode() = measurements(unit, record, bank, record[kOperation]); break;
    case 31: record.errorCode() = storeTrims(unit, record, bank); break;
    case 32: record.errorCode() = sendAndMeasure(unit, record, bank); break;
    default: record.errorCode() = kUnknownOperation; break;
  }
}

}  // namespace drivers::portable::tremolux
