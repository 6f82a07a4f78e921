#include "tremolux/sample_fifo.h"

#include <array>

namespace sim::tremolux {
namespace {

constexpr std::uint16_t kParameter = 0x8000, kKeep = 0x4000, kFlush = 0x2000, kCommandFlag = 0x08, kFinite = 0x04, kStanding = 0x07,
                        kTestMode = 0x0500;
constexpr unsigned kTestDepthShift = 11, kTestDepthExtra = 6;
constexpr std::uint32_t kCrcPolynomial = 0x04C11DB7, kCrcPreset = 0;
constexpr std::uint32_t kType1Size = 65536;
constexpr std::uint32_t kFiniteMask = 0x3FFFFFF;
enum Select : unsigned {
  Config = 4, ScanPosition = 5, CrcLow = 6, CrcHigh = 7, ReadLow = 8, ReadHigh = 9, WriteLow = 10, WriteHigh = 11
};

// The CRC register shifts each word in at its low end, most significant
// bit first, and folds the polynomial in for every bit that leaves the top.
// A byte at a time: the bits that leave with the top byte fold in as the
// table says; the byte's own bits cannot reach the top within those eight
// shifts.
constexpr std::array<std::uint32_t, 256> makeCrcTable() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t top = 0; top < 256; ++top) {
    std::uint32_t r = top << 24;
    for (int bit = 0; bit < 8; ++bit) r = (r & 0x80000000u) ? (r << 1) ^ kCrcPolynomial : r << 1;
    table[top] = r;
  }
  return table;
}
constexpr std::array<std::uint32_t, 256> kCrcTable = makeCrcTable();

std::uint32_t crcByte(std::uint32_t crc, std::uint8_t byte) { return (crc << 8 | byte) ^ kCrcTable[crc >> 24]; }

std::uint32_t crcWord(std::uint32_t crc, std::uint16_t word) {
  return crcByte(crcByte(crc, static_cast<std::uint8_t>(word >> 8)), static_cast<std::uint8_t>(word));
}

}  // namespace

std::uint32_t SampleFifo::size() const { return config_.type == 2 ? config_.sizeCode << 23 : kType1Size; }

std::size_t SampleFifo::halfFullLevel() const {
  return config_.halfFullSamples ? config_.halfFullSamples : size() / 2;
}

std::size_t SampleFifo::depth() const { return testMode_ ? (size() >> kTestDepthShift) + kTestDepthExtra : size(); }

std::uint64_t SampleFifo::capacity() const {
  if ((standing_ & kFinite) && config_.type == 2) return std::uint64_t{finiteSize_} + 1;
  return size();
}

void SampleFifo::write(std::uint16_t word) {
  lastWritten_ = word;
  lastStored_ = false;
  if (cycling_) {  // the memory-cell test: every word passes the CRC, none is kept
    crcBeforeLast_ = crc_;
    crc_ = crcWord(crc_, word);
    return;
  }
  if (written_ >= capacity() && (standing_ & kFinite) && config_.type == 2) return;  // a finite run is complete
  if (words_.size() >= depth()) {
    overflowed_ = !testMode_;
    return;
  }
  words_.push_back(word);
  ++written_;
  lastStored_ = true;
  crcBeforeLast_ = crc_;
  crc_ = crcWord(crc_, word);
}

void SampleFifo::strobe() {
  if (!lastWritten_) return;
  if (lastStored_) {
    words_.pop_back();
    --written_;
  }
  if (lastStored_ || cycling_) crc_ = crcBeforeLast_;
  const std::uint16_t word = *lastWritten_;
  lastWritten_.reset();
  command(word);
}

void SampleFifo::command(std::uint16_t word) {
  if (word & kParameter) {
    const unsigned selector = (word >> 8) & 0x1F, byte = word & 0xFF;
    if (selector < 4) {
      const unsigned shift = selector * 8;
      finiteSize_ = ((finiteSize_ & ~(0xFFu << shift)) | byte << shift) & kFiniteMask;
    } else if ((selector & 0x1C) == 4) {  // the position's bits 8..9 share the selector's low bits
      scanPosition_ = word & 0x3FF;
    }
    return;
  }
  standing_ = word & kStanding;
  testMode_ = (word & kTestMode) == kTestMode;
  if (!(word & kKeep)) reset();
  if (word & kFlush) words_.clear();
  // Flush with the command flag: the memory cycles its words through the
  // CRC until a command without them.
  cycling_ = (word & (kFlush | kCommandFlag)) == (kFlush | kCommandFlag);
  answer_ = answerFor((word >> kReadSelectShift) & 15);
}

void SampleFifo::reset() {
  words_.clear();
  answer_.reset();
  overflowed_ = false;
  written_ = read_ = 0;
  crc_ = crcBeforeLast_ = kCrcPreset;
}

std::optional<std::uint16_t> SampleFifo::answerFor(unsigned select) const {
  const std::uint32_t wrap = size();
  const auto readPointer = static_cast<std::uint32_t>(read_ % wrap);
  const auto writePointer = static_cast<std::uint32_t>(written_ % wrap);
  switch (select) {
    case Config: return static_cast<std::uint16_t>(config_.type == 2 ? 0x100 | (config_.sizeCode & 15) : 0);
    case ScanPosition: return scanPosition_;
    case CrcLow: return static_cast<std::uint16_t>(crc_);
    case CrcHigh: return static_cast<std::uint16_t>(crc_ >> 16);
    case ReadLow: return static_cast<std::uint16_t>(readPointer);
    case ReadHigh: return static_cast<std::uint16_t>(readPointer >> 16);
    case WriteLow: return static_cast<std::uint16_t>(writePointer);
    case WriteHigh: return static_cast<std::uint16_t>(writePointer >> 16);
    default: return std::nullopt;
  }
}

std::optional<std::uint16_t> SampleFifo::peek() const {
  if (answer_) return answer_;
  if (words_.empty()) return std::nullopt;
  return words_.front();
}

std::optional<std::uint16_t> SampleFifo::take() {
  if (answer_) {
    const std::uint16_t word = *answer_;
    answer_.reset();
    return word;
  }
  if (words_.empty()) return std::nullopt;
  const std::uint16_t word = words_.front();
  words_.pop_front();
  ++read_;
  return word;
}

std::uint8_t SampleFifo::eventBits() const {
  std::uint8_t bits = 0;
  if (!words_.empty() || answer_) bits |= kNotEmpty;
  if (words_.size() >= (testMode_ ? kTestHalfFull : halfFullLevel())) bits |= kHalfFull;
  if (overflowed() || (testMode_ && words_.size() >= depth())) bits |= kOverflow;
  return bits;
}

}  // namespace sim::tremolux
