/*
 * Turns frames into bytes and back: a header of two magic bytes, version, kind and a 32-bit
 * payload length, then a payload built and read field by field. The payload carries no field tags,
 * so a reader must ask for fields in the order and types the writer appended them. Reads of the
 * payload all go through FrameReader::Bytes, which checks the bounds and moves the position. Input
 * that breaks the format throws MalformedFrame.
 */
#include "remote/frame.h"

#include <bit>
#include <cstring>

namespace remote {

static_assert(std::endian::native == std::endian::little, "the wire is little-endian, as the host");

std::array<std::uint8_t, kHeaderBytes> EncodeHeader(std::uint8_t kind, std::uint32_t length) {
  std::array<std::uint8_t, kHeaderBytes> header{kMagic0, kMagic1, kProtocolVersion, kind};
  std::memcpy(header.data() + 4, &length, sizeof length);
  return header;
}

FrameHeader DecodeHeader(std::span<const std::uint8_t, kHeaderBytes> bytes) {
  if (bytes[0] != kMagic0 || bytes[1] != kMagic1) throw MalformedFrame("not a frame of this protocol");
  if (bytes[2] != kProtocolVersion) {
    throw MalformedFrame("protocol version " + std::to_string(bytes[2]) + " is not " +
                         std::to_string(kProtocolVersion));
  }
  FrameHeader header{.kind = bytes[3]};
  std::memcpy(&header.length, bytes.data() + 4, sizeof header.length);
  if (header.length > kMaxPayloadBytes) {
    throw MalformedFrame("a frame of " + std::to_string(header.length) + " bytes is over the limit");
  }
  return header;
}

void FrameWriter::U32(std::uint32_t value) {
  const auto* raw = reinterpret_cast<const std::uint8_t*>(&value);
  bytes_.insert(bytes_.end(), raw, raw + sizeof value);
}

void FrameWriter::F32(float value) { U32(std::bit_cast<std::uint32_t>(value)); }

void FrameWriter::Bytes(std::span<const std::uint8_t> bytes) { bytes_.insert(bytes_.end(), bytes.begin(), bytes.end()); }

// The length goes first, in bytes and with no terminator: "abc" becomes 03 00 00 00 61 62 63.
void FrameWriter::Text(std::string_view text) {
  U32(static_cast<std::uint32_t>(text.size()));
  Bytes({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

std::span<const std::uint8_t> FrameReader::Bytes(std::size_t count) {
  // Compared with what is left, not as position_ + count, which a huge count could wrap. With 10
  // bytes and position 8, a count of 4 exceeds the 2 left and throws before the position moves.
  if (count > payload_.size() - position_) throw MalformedFrame("the payload ends early");
  const std::span<const std::uint8_t> run = payload_.subspan(position_, count);
  position_ += count;
  return run;
}

std::uint32_t FrameReader::U32() {
  std::uint32_t value = 0;
  std::memcpy(&value, Bytes(sizeof value).data(), sizeof value);
  return value;
}

float FrameReader::F32() { return std::bit_cast<float>(U32()); }

std::string FrameReader::Text(std::size_t longest) {
  const std::uint32_t length = U32();
  if (length > longest) throw MalformedFrame("a text is too long");
  const std::span<const std::uint8_t> run = Bytes(length);
  return {reinterpret_cast<const char*>(run.data()), run.size()};
}

std::uint32_t FrameReader::Count(std::uint32_t largest) {
  const std::uint32_t count = U32();
  if (count > largest) throw MalformedFrame("a count is too large");
  return count;
}

// Called after the last field, so that leftover bytes are refused rather than ignored.
void FrameReader::ExpectEnd() const {
  if (position_ != payload_.size()) throw MalformedFrame("the payload runs on");
}

}  // namespace remote
