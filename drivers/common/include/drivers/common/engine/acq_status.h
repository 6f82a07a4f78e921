// The acquisition-status block: six status words that the event task
// publishes and the command requests fetch, under the block's mutex, and the
// caller's read position. The engine keeps a working copy of the six words
// and changes it freely before publishing it.
#pragma once

#include <array>
#include <cstdint>

#include "drivers/common/host/os_sync.h"

namespace drivers::common {

// adcAcqStatus, word 0.
namespace acqbit {
inline constexpr std::uint32_t kAcqActive = 0x1;  // follows kAcqArmed | kAcqDataPresent
inline constexpr std::uint32_t kAcqTriggered = 0x2;
inline constexpr std::uint32_t kTransferActive = 0x4;
inline constexpr std::uint32_t kAcqArmed = 0x8;
inline constexpr std::uint32_t kAcqDataPresent = 0x10;
}  // namespace acqbit

// Word 0 the status bits, 1 the error number, 2 to 5 the engine's.
inline constexpr std::size_t kStatusWordCount = 6;
using StatusWords = std::array<std::uint32_t, kStatusWordCount>;
enum StatusWord : std::size_t { kStatusBits = 0, kStatusError = 1 };

// The caller's read position: a position in the buffer and a pass count.
using UserPosition = std::array<std::uint32_t, 2>;

struct AcqStatusBlock {
  OsMutex mutex;
  StatusWords shared;
  UserPosition userPosition;
};

// Sets up the mutex in the unit's form and clears the six words (the read
// position stays). False when the mutex cannot be made.
bool adcStatusInit(AcqStatusBlock& block, OsForm form);
// Releases the mutex (the manager's is destroyed); the block is not used
// again until the next init.
void adcStatusFree(AcqStatusBlock& block);
void adcStatusPublish(AcqStatusBlock& block, const StatusWords& working);
// With clearError the block's error word is cleared as it is read, so an
// error is reported once.
StatusWords adcStatusFetch(AcqStatusBlock& block, bool clearError);
// Any of the bits set in the shared status bits.
bool adcStatusTestShared(AcqStatusBlock& block, std::uint32_t bits);
void adcStatusSetUserPos(AcqStatusBlock& block, const UserPosition& position);
UserPosition adcStatusGetUserPos(AcqStatusBlock& block);

// On a working status word: sets or clears the bits, then keeps AcqActive
// set exactly while AcqArmed or AcqDataPresent is.
void adcStatusSetBits(std::uint32_t& word, bool set, std::uint32_t bits);
inline bool adcStatusTest(std::uint32_t word, std::uint32_t bits) { return (word & bits) != 0; }

}  // namespace drivers::common
