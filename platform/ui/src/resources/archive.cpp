/*
 * Turns values into a flat run of bytes and reads them back. The writer appends each value's
 * memory image to its buffer, and the reader draws every read through one bounds-checked step that
 * moves its position on. Nothing in the bytes tells a value's type, so reads must follow the same
 * order and widths as the writes. Strings alone carry a prefix, which gives their length.
 */
#include "ui/archive.h"

#include <bit>
#include <cstring>
#include <limits>

namespace ui {

static_assert(std::endian::native == std::endian::little, "archives are written in the host's order");

void ArchiveWriter::Append(const void* data, std::size_t size) {
  const auto* first = static_cast<const BYTE*>(data);
  bytes_.insert(bytes_.end(), first, first + size);
}

void ArchiveWriter::WriteByte(BYTE value) { Append(&value, sizeof value); }
void ArchiveWriter::WriteWord(WORD value) { Append(&value, sizeof value); }
void ArchiveWriter::WriteLong(LONG value) { Append(&value, sizeof value); }
void ArchiveWriter::WriteDword(DWORD value) { Append(&value, sizeof value); }
void ArchiveWriter::WriteFloat(float value) { Append(&value, sizeof value); }
void ArchiveWriter::WriteDouble(double value) { Append(&value, sizeof value); }

// The prefix grows with the length: one byte below 255, then 0xFF and a word, then 0xFF, 0xFFFF
// and a double word. A text of 300 bytes starts FF 2C 01. A length of 65534 already takes the
// longest form, because the word 0xFFFE means a wide-character string to ReadString.
void ArchiveWriter::WriteString(std::string_view text) {
  const std::size_t length = text.size();
  // Checked before the first byte goes out, so a refused string leaves the buffer as it was.
  if (length >= std::numeric_limits<DWORD>::max()) throw std::length_error("archive string of 4 GiB or more");
  if (length < 0xFF) {
    WriteByte(static_cast<BYTE>(length));
  } else if (length < 0xFFFE) {
    WriteByte(0xFF);
    WriteWord(static_cast<WORD>(length));
  } else {
    WriteByte(0xFF);
    WriteWord(0xFFFF);
    WriteDword(static_cast<DWORD>(length));
  }
  Append(text.data(), length);
}

// The size is compared with what remains, not added to the position, so a huge length read from
// the archive cannot wrap around. A refused read leaves the position where it was. The span
// returned views the archive's own bytes.
std::span<const BYTE> ArchiveReader::Take(std::size_t size, const char* what) {
  if (size > Remaining()) {
    throw ArchiveException(ArchiveException::Cause::EndOfFile,
                           std::string("archive ends within ") + what + " at byte " + std::to_string(position_));
  }
  const std::span<const BYTE> taken = bytes_.subspan(position_, size);
  position_ += size;
  return taken;
}

namespace {

template <class T>
T Load(std::span<const BYTE> bytes) {
  T value;
  // Copied rather than cast, since a value may start at any offset and need not be aligned for T.
  std::memcpy(&value, bytes.data(), sizeof value);
  return value;
}

}  // namespace

BYTE ArchiveReader::ReadByte() { return Load<BYTE>(Take(1, "a byte")); }
WORD ArchiveReader::ReadWord() { return Load<WORD>(Take(2, "a 16-bit value")); }
LONG ArchiveReader::ReadLong() { return Load<LONG>(Take(4, "a 32-bit value")); }
DWORD ArchiveReader::ReadDword() { return Load<DWORD>(Take(4, "a 32-bit value")); }
float ArchiveReader::ReadFloat() { return Load<float>(Take(4, "a float")); }
double ArchiveReader::ReadDouble() { return Load<double>(Take(8, "a double")); }

std::string ArchiveReader::ReadString() {
  std::size_t length = ReadByte();
  if (length == 0xFF) {
    length = ReadWord();
    if (length == 0xFFFE) {
      // The 0xFF byte and the marker word are already consumed, so three bytes back is where the
      // string starts.
      throw ArchiveException(ArchiveException::Cause::BadFormat,
                             "wide-character string at byte " + std::to_string(position_ - 3));
    }
    if (length == 0xFFFF) length = ReadDword();
  }
  // Checked against what is left before anything is allocated.
  const std::span<const BYTE> characters = Take(length, "a string");
  return std::string(reinterpret_cast<const char*>(characters.data()), characters.size());
}

}  // namespace ui
