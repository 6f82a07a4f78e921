// The link to a Tremolux unit's signal processor: the resident monitor's
// mailbox requests (unit register 6, status bits in register 4) on the
// parallel port, the network sub commands on a network unit, the
// write-through shadows of both memories, the sticky communication-failure
// flag, and the two-pass label table of the program generator.
//
// Every request holds the unit's DSP lock (DspSequence) so that requests of
// the command dispatcher and of the event task never interleave on the
// mailbox; callers that need several requests in a row without another
// request between them hold a DspSequence of their own around them. The
// same lock guards the engine state that both threads change with those
// requests (the shadows, the sticky failure, the FIFO command shadow).
#pragma once

#include <array>
#include <cstdint>
#include <mutex>

#include "drivers/common/shell/unit_context.h"

namespace drivers::portable::tremolux {

using Unit = common::UnitDeviceContext;

namespace dsp {
inline constexpr std::uint16_t kAddressMask = 0x3FFF;   // 14-bit word addresses
inline constexpr std::size_t kDmShadowWords = 0x4000;   // every DM address
inline constexpr std::size_t kPmShadowWords = 0x400;    // PM 0x000 .. 0x3FF only
inline constexpr std::uint32_t kShadowValid = 0x80000000;
inline constexpr std::size_t kMaxLabels = 256;
inline constexpr std::uint16_t kUnknownLabel = 0xFFFF;
inline constexpr int kAttempts = 5;
inline constexpr int kFlushBytes = 5;
// Mailbox bytes that are whole requests.
inline constexpr std::uint8_t kReadDmLow = 0xF8, kReadDmHigh = 0xFA, kReadPmLow = 0xFB, kReadPmMiddle = 0xFD,
                              kReadPmHigh = 0xFE, kFlush = 0xFF;
// Unit registers of the link.
inline constexpr std::uint32_t kStatusRegister = 4;
inline constexpr std::uint32_t kMailboxRegister = 6;
inline constexpr std::uint8_t kMailboxFree = 0x10;   // the mailbox takes a byte
inline constexpr std::uint8_t kMailboxForHost = 0x20;
// Byte waits in getElapsedTime units (100 ns).
inline constexpr std::uint64_t kWriteTimeout = 1'000'000;   // 0.1 s
inline constexpr std::uint64_t kReadTimeout = 20'000'000;   // 2 s
}  // namespace dsp

struct DspLabel {
  std::uint32_t label = 0;
  std::uint16_t address = 0;
};

// The link's part of the engine; cleared with the engine at every open.
struct DspLinkState {
  // Taken by every request; recursive so a caller's sequence can hold it.
  std::recursive_mutex lock;
  std::array<std::uint32_t, dsp::kDmShadowWords> dmShadow{};
  std::array<std::uint32_t, dsp::kPmShadowWords> pmShadow{};
  // Set when a checked request ran out of attempts; the caller that ends a
  // sequence of writes tests it, clears it and fails with 119.
  std::uint32_t dspCommFailure = 0;
  std::uint8_t asmPass = 0;
  std::uint16_t asmCursor = 0;
  std::uint32_t labelCount = 0;
  std::array<DspLabel, dsp::kMaxLabels> labelTable{};
  // A definition was refused because the table was full; the generator
  // fails the program it was building.
  bool labelOverflow = false;
};

// Keeps other requests off the mailbox while it lives.
class DspSequence {
 public:
  explicit DspSequence(Unit& unit);
 private:
  std::unique_lock<std::recursive_mutex> hold_;
};

// One mailbox byte each way, with the bounded waits on the status bits.
void devDspWrite(Unit& unit, std::uint8_t byte);
std::uint8_t devDspRead(Unit& unit);  // 0 on time-out or offline
void dspFlush(Unit& unit);

void dspSetAddress(Unit& unit, std::uint16_t address);
void dspWriteDM(Unit& unit, std::uint16_t address, std::uint16_t value, bool force = false);
void dspWritePM(Unit& unit, std::uint16_t address, std::uint32_t value, bool force = false);
std::uint16_t dspReadDM(Unit& unit, std::uint16_t address);
std::uint32_t dspReadPM(Unit& unit, std::uint16_t address);
void dspClearShadows(Unit& unit);

// The sticky failure: true when it was set, which this call clears; callers
// then fail their operation with kDspCommFailed.
bool takeDspCommFailure(Unit& unit);
inline constexpr std::uint32_t kDspCommFailed = 119;

// Two-pass program assembly.
void dspBeginPass(Unit& unit, std::uint16_t startAddress, std::uint8_t pass);
void dspEmitWord(Unit& unit, std::uint32_t value);
// False when a first-pass definition found the table full (logged; the
// table is unchanged and labelOverflow is set).
bool dspSetAddr(Unit& unit, std::uint32_t label);
std::uint16_t dspGetAddr(Unit& unit, std::uint32_t label);

// The link's state of the unit's engine.
DspLinkState& dspState(Unit& unit);

}  // namespace drivers::portable::tremolux
