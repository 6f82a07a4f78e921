// Archives in the platform's binary format: little-endian numbers and
// strings with a length prefix (one byte below 255; else 0xFF and a 16-bit
// length below 0xFFFE; else 0xFF, 0xFFFF and a 32-bit length), the
// characters following without terminator. Reading is bounded by the bytes
// there are: a short or damaged archive raises ArchiveException, never reads
// past its end and never allocates for a length it cannot hold.
#pragma once

#include <cstddef>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "wintypes/wintypes.h"

namespace ui {

class ArchiveException : public std::runtime_error {
 public:
  enum class Cause { EndOfFile, BadFormat };
  ArchiveException(Cause cause, const std::string& what) : std::runtime_error(what), cause_(cause) {}
  Cause cause() const noexcept { return cause_; }

 private:
  Cause cause_;
};

class ArchiveWriter {
 public:
  void WriteByte(BYTE value);
  void WriteWord(WORD value);
  void WriteLong(LONG value);
  void WriteDword(DWORD value);
  void WriteFloat(float value);
  void WriteDouble(double value);
  // std::length_error for a text of 4 GiB or more.
  void WriteString(std::string_view text);

  const std::vector<BYTE>& Bytes() const noexcept { return bytes_; }

 private:
  void Append(const void* data, std::size_t size);
  std::vector<BYTE> bytes_;
};

class ArchiveReader {
 public:
  explicit ArchiveReader(std::span<const BYTE> bytes) : bytes_(bytes) {}

  BYTE ReadByte();
  WORD ReadWord();
  LONG ReadLong();
  DWORD ReadDword();
  float ReadFloat();
  double ReadDouble();
  // Any of the three prefix forms. The wide-character form that some
  // writers mark with the 16-bit value 0xFFFE is refused (BadFormat).
  std::string ReadString();

  std::size_t Remaining() const noexcept { return bytes_.size() - position_; }

 private:
  std::span<const BYTE> Take(std::size_t size, const char* what);
  std::span<const BYTE> bytes_;
  std::size_t position_ = 0;
};

}  // namespace ui
