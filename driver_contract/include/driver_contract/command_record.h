// The one record every command request carries, in and out: 26 little-endian
// 32-bit words. Word 0 carries the error number back, word 1 the command's
// main parameter, the rest data. A word never holds a pointer: a caller's
// buffer travels as a 32-bit token of the driver host (user_buffer.h).
// Code reaches a word by its name, record[AdcConfig::chanCount]; each
// command's names are in command_views.h.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <span>
#include <utility>

namespace driver_contract {

static_assert(std::endian::native == std::endian::little,
              "the record's words are little-endian and copied as they lie");

inline constexpr std::size_t kRecordWords = 26;
inline constexpr std::size_t kRecordBytes = kRecordWords * 4;  // 104

// One named word of the record.
struct RecordWord {
  std::size_t index;
};

// Every command's reply carries its error number in word 0; word 1 is the
// command's main parameter.
inline constexpr RecordWord kErrorCodeWord{0};
inline constexpr RecordWord kParameterWord{1};

struct CommandRecord {
  std::array<std::uint32_t, kRecordWords> word{};

  std::uint32_t& operator[](RecordWord named) { return word[named.index]; }
  std::uint32_t operator[](RecordWord named) const { return word[named.index]; }

  std::uint32_t& errorCode() { return (*this)[kErrorCodeWord]; }
  std::uint32_t errorCode() const { return (*this)[kErrorCodeWord]; }

  // A record with the named words set and every other word 0.
  static CommandRecord with(std::initializer_list<std::pair<RecordWord, std::uint32_t>> values) {
    CommandRecord record;
    for (const auto& [named, value] : values) record[named] = value;
    return record;
  }

  // The record as it lies in a request buffer; `bytes` must hold 104.
  static CommandRecord fromBytes(std::span<const std::byte> bytes) {
    CommandRecord record;
    std::memcpy(record.word.data(), bytes.data(), kRecordBytes);
    return record;
  }
  void toBytes(std::span<std::byte> bytes) const { std::memcpy(bytes.data(), word.data(), kRecordBytes); }
};
static_assert(sizeof(CommandRecord) == kRecordBytes);

}  // namespace driver_contract
