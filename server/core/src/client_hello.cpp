#include "client_hello.h"

#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <vector>

#include "psk_binder.h"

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
  std::size_t at() const { return at_; }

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
constexpr std::size_t kPskModesExtension = 45;
constexpr std::size_t kPskWithDhe = 1;

// What a ClientHello's body says: whether it is well formed (version,
// random, session id, cipher suites, compression methods with the null one
// among them and, when present, extensions that fill the rest exactly), and
// whether it offers a pre-shared key as the version it will get needs: over
// TLS 1.3 (which a peer offering it gets) a well-formed pre_shared_key
// extension, last, with the mode that keeps an (EC)DHE exchange, over TLS 1.2
// a PSK cipher suite. Over TLS 1.3, where the first identity's binder lies
// and where the part of the message it binds ends.
struct Body {
  bool plausible = false;
  bool psk = false;
  bool tls13 = false;
  std::size_t boundEnd = 0;
  std::size_t binderAt = 0;
  std::size_t binderLength = 0;
};

// The pre_shared_key extension's contents `offer`, which lie at `at` in the
// body: its identities (each at least one byte, with an age) and binders
// (each 32 to 255 bytes), filling it exactly, at least one of each; the
// first binder and where the binders begin are noted in `body`.
bool PskOffer(std::span<const std::uint8_t> offer, std::size_t at, Body& body) {
  Fields fields(offer);
  std::size_t identities = 0;
  if (!fields.Take(2, &identities) || identities < 7 || identities > fields.left()) return false;
  const std::size_t identitiesEnd = fields.at() + identities;
  while (fields.at() < identitiesEnd) {
    std::size_t identity = 0;
    if (!fields.Take(2, &identity) || identity == 0 || !fields.Skip(identity + 4)) return false;
  }
  if (fields.at() != identitiesEnd) return false;
  body.boundEnd = at + fields.at();
  std::size_t binders = 0;
  if (!fields.Take(2, &binders) || binders < 33 || binders != fields.left()) return false;
  for (bool first = true; fields.left() > 0; first = false) {
    std::size_t binder = 0;
    if (!fields.Take(1, &binder) || binder < 32) return false;
    if (first) {
      body.binderAt = at + fields.at();
      body.binderLength = binder;
    }
    if (!fields.Skip(binder)) return false;
  }
  return true;
}

Body Judged(std::span<const std::uint8_t> bytes) {
  Fields fields(bytes);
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
  Body body;
  body.plausible = true;
  body.psk = pskSuite;
  if (fields.left() == 0) return body;
  if (!fields.Take(2, &length) || length != fields.left()) return {};
  bool pskOffered = false, pskLast = false, pskWellFormed = false, dheMode = false;
  while (fields.left() > 0) {
    std::size_t type = 0;
    if (!fields.Take(2, &type) || !fields.Take(2, &length) || length > fields.left()) return {};
    pskLast = false;
    if (type == kSupportedVersionsExtension) {
      std::size_t listed = 0;
      if (length == 0 || !fields.Take(1, &listed) || listed != length - 1 || listed % 2 != 0) return {};
      for (std::size_t i = 0, offered = 0; i < listed; i += 2) {
        if (!fields.Take(2, &offered)) return {};
        body.tls13 = body.tls13 || offered == kTls13;
      }
    } else if (type == kPskModesExtension) {
      std::size_t listed = 0;
      if (length == 0 || !fields.Take(1, &listed) || listed != length - 1) return {};
      for (std::size_t i = 0, mode = 0; i < listed; ++i) {
        if (!fields.Take(1, &mode)) return {};
        dheMode = dheMode || mode == kPskWithDhe;
      }
    } else if (type == kPreSharedKeyExtension) {
      // Offered twice is no offer (nor a hello a TLS library takes).
      const std::size_t at = fields.at();
      pskWellFormed = !pskOffered && PskOffer(bytes.subspan(at, length), at, body);
      pskOffered = pskLast = true;
      fields.Skip(length);
    } else if (!fields.Skip(length)) {
      return {};
    }
  }
  if (body.tls13) body.psk = pskWellFormed && pskLast && dheMode;
  return body;
}

}  // namespace

HelloSoFar HelloIn(std::span<const std::uint8_t> bytes, const remote::Secret* key) {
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
    const std::span<const std::uint8_t> whole = std::span(message).first(kMessageHeaderBytes + length);
    const Body body = Judged(whole.subspan(kMessageHeaderBytes));
    if (!body.plausible) return {Hello::kNotTls, 0};
    // The binder binds the message up to its binders, header and all.
    const bool proven = key && body.tls13 && body.psk &&
                        BinderProvesKey(*key, whole.first(kMessageHeaderBytes + body.boundEnd),
                                        whole.subspan(kMessageHeaderBytes + body.binderAt, body.binderLength));
    std::uint64_t tag = 0;
    for (std::size_t i = 0; proven && i < sizeof tag; ++i) tag = tag << 8 | whole[kMessageHeaderBytes + body.binderAt + i];
    return {Hello::kWhole, 0, body.psk, body.tls13, proven, tag};
  }
}

HelloSoFar PeekHello(int fd, const remote::Secret* key) {
  // Peeked often, while the handshake stage is full: no buffer made each time.
  thread_local std::array<std::uint8_t, kMostPeeked> bytes;
  const ssize_t got = ::recv(fd, bytes.data(), bytes.size(), MSG_PEEK | MSG_DONTWAIT);
  if (got < 0) return {Hello::kIncomplete, kRecordHeaderBytes};
  return HelloIn(std::span(bytes).first(static_cast<std::size_t>(got)), key);
}

}  // namespace server
