// The unit's sample FIFO between the signal processor (a write to DM 0x3100
// stores one word) and the host (the link's FIFO reads). A command is the
// word last written to the port, taken as a command by the strobe (unit
// register 5 written 7, then 6) instead of staying in the FIFO.
//
// Command word, bit 15 clear: bits 0..2 standing flags (packed, overflow
// handling, finite), bit 13 flush, bit 14 clear resets, bits 4..7 select a
// word the FIFO answers with before any sample (4 configuration, 5 scan
// position, 8/9 read pointer low/high, 10/11 write pointer low/high).
// Bit 15 set: bits 8..12 select a parameter: 0..3 the finite size's bytes
// (26 bits), 4 the scan position (10 bits, its top two in bits 8..9).
//
// Bits 8 and 10 both set put the flags in test mode: the FIFO then takes
// (size >> 11) + 6 words, shows half full from kTestHalfFull words on, and
// bit 0x02 shows it full (instead of a kept overflow).
// Selects 6 and 7 answer the low and high half of a 32-bit CRC register
// (polynomial 0x04C11DB7, cleared at reset) that every stored word is
// shifted into at its low end, most significant bit first. A command with
// the flush bit (0x2000) and the command flag (0x08) runs the memory-cell
// cycle: until the next command every word written passes the CRC and none
// is kept.
//
// Type 1 holds 65,536 words and answers configuration 0; type 2 holds
// code << 23 words and answers 0x100 | code. Half full shows from the
// configured level on (half the size when none is given). Event bits as unit register 4
// shows them: 0x08 not empty, 0x04 half full, 0x02 overflowed.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>

namespace sim::tremolux {

struct SampleFifoConfig {
  unsigned type = 1;
  unsigned sizeCode = 1;            // type 2: size = sizeCode << 23 words
  std::size_t halfFullSamples = 0;  // 0: half the size
};

class SampleFifo {
 public:
  static constexpr std::uint8_t kNotEmpty = 0x08, kHalfFull = 0x04, kOverflow = 0x02;
  static constexpr std::uint16_t kReadSelectShift = 4;
  static constexpr std::size_t kTestHalfFull = 4;

  explicit SampleFifo(const SampleFifoConfig& config) : config_(config) {}

  void write(std::uint16_t word);
  void strobe();
  std::optional<std::uint16_t> peek() const;
  std::optional<std::uint16_t> take();

  std::uint8_t eventBits() const;
  std::uint32_t size() const;
  std::size_t level() const { return words_.size(); }
  std::size_t halfFullLevel() const;
  std::uint16_t standingBits() const { return standing_; }
  std::uint32_t finiteSize() const { return finiteSize_; }
  std::uint16_t scanPosition() const { return scanPosition_; }
  bool overflowed() const { return overflowed_ || forcedOverrun_; }
  // Knob: the FIFO reports an overflow until the knob is cleared.
  void forceOverrun(bool on) { forcedOverrun_ = on; }

 private:
  void command(std::uint16_t word);
  void reset();
  std::optional<std::uint16_t> answerFor(unsigned select) const;
  // Words the FIFO takes now: the size, or in finite mode the finite size + 1.
  std::uint64_t capacity() const;
  // Words the FIFO's memory holds: the size, or the test mode's depth.
  std::size_t depth() const;

  SampleFifoConfig config_;
  std::deque<std::uint16_t> words_;
  std::optional<std::uint16_t> answer_;  // a command's answer, read before any sample
  std::optional<std::uint16_t> lastWritten_;
  bool lastStored_ = false;
  std::uint16_t standing_ = 0;
  std::uint32_t finiteSize_ = 0;
  std::uint16_t scanPosition_ = 0;
  std::uint64_t written_ = 0;  // since the reset: the write pointer
  std::uint64_t read_ = 0;     // the read pointer
  bool overflowed_ = false;
  bool forcedOverrun_ = false;
  bool testMode_ = false;
  bool cycling_ = false;
  std::uint32_t crc_ = 0;
  std::uint32_t crcBeforeLast_ = 0;
};

}  // namespace sim::tremolux
