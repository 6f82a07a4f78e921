// The signal processor's resident monitor behind the mailbox (unit register
// 6). Requests are positional: a header byte whose top bits say what it is
// and whose low six bits carry address bits 13..8, then the rest:
//   0x00..0x3F  DM write: address 7..0, value 15..8, value 7..0  -> checksum
//   0x40..0x7F  PM write: address 7..0, value 23..16, 15..8, 7..0 -> checksum
//   0x80..0xBF  set the read pointer: address 7..0                -> checksum
//   0xF8 / 0xFA DM low / high byte at the pointer                 -> the byte
//   0xFB / 0xFD / 0xFE PM low / middle / high byte                -> the byte
//   0xE0..0xEF  run the routine whose address DM 0x39E0 + n holds  (it answers itself)
//   0xFF        flush                                              -> 0xFF
// The checksum is the sum of the request's bytes modulo 256. Answers go to a
// one-byte slot for the host; a newer answer replaces an unread one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "tremolux/dsp_core.h"

namespace sim::tremolux {

class Monitor {
 public:
  static constexpr std::uint16_t kRoutineTable = 0x39E0;

  // runRoutine(address): the processor runs the routine at that address.
  Monitor(DspBus& bus, std::function<void(std::uint16_t)> runRoutine) : bus_(bus), run_(std::move(runRoutine)) {}

  void hostWrote(std::uint8_t byte);
  // The byte the processor sends the host (TX0 or a monitor answer).
  void answer(std::uint8_t byte) { slot_ = byte; }
  bool hasAnswer() const { return slot_.has_value(); }
  std::optional<std::uint8_t> peekAnswer() const { return slot_; }
  std::uint8_t takeAnswer();
  // The processor restarts: a request half received and an unread answer are lost.
  void reset();

  // Bytes the host wrote to the mailbox since power-up, and the last
  // complete request (header first).
  std::uint64_t bytesReceived() const { return received_; }
  const std::vector<std::uint8_t>& lastRequest() const { return last_; }
  // The PM addresses of the PM write requests, in order: the most recent
  // (at least kPmWritesKept), as every open uploads programs.
  static constexpr std::size_t kPmWritesKept = 1u << 14;
  const std::vector<std::uint16_t>& pmWrites() const { return pmWrites_; }

  // Knob: the next `count` checksum answers arrive corrupted.
  void corruptChecksums(unsigned count) { corrupt_ = count; }
  unsigned checksumsStillCorrupted() const { return corrupt_; }

 private:
  void complete();
  void answerChecksum();

  DspBus& bus_;
  std::function<void(std::uint16_t)> run_;
  std::vector<std::uint8_t> request_;
  std::vector<std::uint8_t> last_;
  std::uint64_t received_ = 0;
  std::vector<std::uint16_t> pmWrites_;
  std::optional<std::uint8_t> slot_;
  std::uint16_t pointer_ = 0;
  unsigned corrupt_ = 0;
};

}  // namespace sim::tremolux
