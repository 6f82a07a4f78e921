// The frames of the remote-device protocol. Every message is one frame: an
// 8-byte header (magic "QV", protocol version, message kind, payload length,
// all little-endian) and the payload. A frame that breaks these rules ends
// the connection it came on, and nothing else.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace remote {

inline constexpr std::uint8_t kMagic0 = 'Q';
inline constexpr std::uint8_t kMagic1 = 'V';
inline constexpr std::uint8_t kProtocolVersion = 2;
inline constexpr std::size_t kHeaderBytes = 8;
// Large enough for the biggest data block a reply carries (readings are cut
// into blocks below this), small enough that a hostile length costs little.
inline constexpr std::uint32_t kMaxPayloadBytes = 4u << 20;
// A reply's kind is its request's kind with this bit set.
inline constexpr std::uint8_t kReplyBit = 0x80;

// A frame that does not follow the protocol (bad header, too long, a
// payload that ends early or runs on).
class MalformedFrame : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct FrameHeader {
  std::uint8_t kind = 0;
  std::uint32_t length = 0;
};

// The header of a frame of `kind` with `length` payload bytes.
std::array<std::uint8_t, kHeaderBytes> EncodeHeader(std::uint8_t kind, std::uint32_t length);
// Checks magic, version and length; throws MalformedFrame.
FrameHeader DecodeHeader(std::span<const std::uint8_t, kHeaderBytes> bytes);

// Builds a payload: little-endian 32-bit words, floats, byte runs and texts.
class FrameWriter {
 public:
  void U32(std::uint32_t value);
  void I32(std::int32_t value) { U32(static_cast<std::uint32_t>(value)); }
  void F32(float value);
  void Bytes(std::span<const std::uint8_t> bytes);
  // Length-prefixed.
  void Text(std::string_view text);
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
};

// Reads a payload; every read past its end throws MalformedFrame.
class FrameReader {
 public:
  explicit FrameReader(std::span<const std::uint8_t> payload) : payload_(payload) {}
  std::uint32_t U32();
  std::int32_t I32() { return static_cast<std::int32_t>(U32()); }
  float F32();
  std::span<const std::uint8_t> Bytes(std::size_t count);
  // At most `longest` bytes.
  std::string Text(std::size_t longest);
  // A count of items the sender announces, refused above `largest`.
  std::uint32_t Count(std::uint32_t largest);
  bool AtEnd() const { return position_ == payload_.size(); }
  // Throws unless the whole payload was read.
  void ExpectEnd() const;

 private:
  std::span<const std::uint8_t> payload_;
  std::size_t position_ = 0;
};

}  // namespace remote
