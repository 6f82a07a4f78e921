#include "client_hello.h"

#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <vector>

namespace server {

namespace {

constexpr std::size_t kRecordHeaderBytes = 5;
constexpr std::uint8_t kHandshakeRecord = 22;
constexpr std::size_t kLongestFragment = 16384;
constexpr std::uint8_t kClientHelloType = 1;
constexpr std::size_t kMessageHeaderBytes = 4;
// No client of ours sends a longer one; nor do peers spread it over more.
constexpr std::size_t kLongestHello = 16384;
constexpr std::size_t kMostPeeked = 2 * (kLongestHello + kMessageHeaderBytes) + 64 * kRecordHeaderBytes;

// Reads big-endian fields of a message, each within its bounds.
class Fields {
 public:
  explicit Fields(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  bool Take(std::size_t count, std::size_t* value) {
    if (bytes_.size() - at_ < count) return false;
    *value = 0;
    for (std::size_t i = 0; i < count; ++i) *value = *value << 8 | bytes_[at_++];
    return true;
  }
  bool Skip(std::size_t count) {
    if (bytes_.size() - at_ < count) return false;
    at_ += count;
    return true;
  }
  std::size_t left() const { return bytes_.size() - at_; }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
};

// The cipher suites by which a TLS 1.2 peer offers a pre-shared key with an
// ephemeral key exchange and an AEAD cipher, as the server agrees to them:
// ChaCha20-Poly1305 with ECDHE and DHE, AES-GCM with DHE.
constexpr std::array<std::size_t, 4> kPskSuites = {0xCCAC, 0xCCAD, 0x00AA, 0x00AB};
constexpr std::size_t kTls13 = 0x0304;
constexpr std::size_t kPreSharedKeyExtension = 41;
constexpr std::size_t kSupportedVersionsExtension = 43;

// What a ClientHello's body says: whether it is well formed (version,
// random, session id, cipher suites, compression methods with the null one
// among them and, when present, extensions that fill the rest exactly), and
// whether it offers a pre-shared key as the version it will get needs: over
// TLS 1.3 (which a peer offering it gets) a pre_shared_key extension, over
// TLS 1.2 a PSK cipher suite.
struct Body {
  bool plausible = false;
  bool psk = false;
};

Body Judged(std::span<const std::uint8_t> body) {
  Fields fields(body);
  std::size_t version = 0, length = 0;
  if (!fields.Take(2, &version) || version < 0x0301 || version > 0x0303 || !fields.Skip(32)) return {};
  if (!fields.Take(1, &length) || length > 32 || !fields.Skip(length)) return {};
  if (!fields.Take(2, &length) || length == 0 || length % 2 != 0) return {};
  bool pskSuite = false;
  for (std::size_t i = 0, suite = 0; i < length; i += 2) {
    if (!fields.Take(2, &suite)) return {};
    pskSuite = pskSuite || std::find(kPskSuites.begin(), kPskSuites.end(), suite) != kPskSuites.end();
  }
  if (!fields.Take(1, &length) || length == 0 || !fields.Skip(length)) return {};
  if (fields.left() == 0) return {true, pskSuite};
  if (!fields.Take(2, &length) || length != fields.left()) return {};
  bool tls13 = false, pskExtension = false;
  while (fields.left() > 0) {
    std::size_t type = 0;
    if (!fields.Take(2, &type) || !fields.Take(2, &length)) return {};
    if (type == kSupportedVersionsExtension) {
      std::size_t listed = 0;
      if (length == 0 || !fields.Take(1, &listed) || listed != length - 1 || listed % 2 != 0) return {};
      for (std::size_t i = 0, offered = 0; i < listed; i += 2) {
        if (!fields.Take(2, &offered)) return {};
        tls13 = tls13 || offered == kTls13;
      }
      continue;
    }
    pskExtension = pskExtension || type == kPreSharedKeyExtension;
    if (!fields.Skip(length)) return {};
  }
  return {true, tls13 ? pskExtension : pskSuite};
}

}  // namespace

HelloSoFar HelloIn(std::span<const std::uint8_t> bytes) {
  std::vector<std::uint8_t> message;
  std::size_t at = 0;
  for (;;) {
    if (bytes.size() < at + kRecordHeaderBytes) return {Hello::kIncomplete, at + kRecordHeaderBytes};
    const std::size_t fragment = std::size_t{bytes[at + 3]} << 8 | bytes[at + 4];
    // Handshake records are never empty.
    if (bytes[at] != kHandshakeRecord || bytes[at + 1] != 3 || fragment == 0 || fragment > kLongestFragment) {
      return {Hello::kNotTls, 0};
    }
    const std::size_t end = at + kRecordHeaderBytes + fragment;
    if (end > kMostPeeked) return {Hello::kNotTls, 0};
    if (bytes.size() < end) return {Hello::kIncomplete, end};
    message.insert(message.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at + kRecordHeaderBytes),
                   bytes.begin() + static_cast<std::ptrdiff_t>(end));
    at = end;
    if (message.size() < kMessageHeaderBytes) continue;
    const std::size_t length = std::size_t{message[1]} << 16 | std::size_t{message[2]} << 8 | message[3];
    if (message[0] != kClientHelloType || length > kLongestHello) return {Hello::kNotTls, 0};
    if (message.size() < kMessageHeaderBytes + length) continue;
    const Body body = Judged(std::span(message).subspan(kMessageHeaderBytes, length));
    return {body.plausible ? Hello::kWhole : Hello::kNotTls, 0, body.psk};
  }
}

HelloSoFar PeekHello(int fd) {
  // Peeked often, while the handshake stage is full: no buffer made each time.
  thread_local std::array<std::uint8_t, kMostPeeked> bytes;
  const ssize_t got = ::recv(fd, bytes.data(), bytes.size(), MSG_PEEK | MSG_DONTWAIT);
  if (got < 0) return {Hello::kIncomplete, kRecordHeaderBytes};
  return HelloIn(std::span(bytes).first(static_cast<std::size_t>(got)));
}

}  // namespace server
