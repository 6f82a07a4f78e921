// A whole TLS 1.3 ClientHello that offers the pre-shared key and draws a
// HelloRetryRequest (its key share is empty): a peer that sends it and
// nothing more has sent a whole ClientHello, yet never finishes its
// handshake. Only a peer holding the key gets that far: with any other key
// its binder proves nothing, and the server refuses it at once.
#pragma once

#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <vector>

#include "psk_binder.h"
#include "remote/secret.h"

namespace remote_test {

// Offers TLS_AES_128_GCM_SHA256, x25519 with an empty key share, and the
// identity "quendo" bound with `key`.
inline std::vector<std::uint8_t> HelloDrawingARetry(const remote::Secret& key) {
  std::vector<std::uint8_t> extensions = {
      0x00, 0x2b, 0x00, 0x03, 0x02, 0x03, 0x04,        // supported versions: TLS 1.3
      0x00, 0x0a, 0x00, 0x04, 0x00, 0x02, 0x00, 0x1d,  // supported groups: x25519
      0x00, 0x0d, 0x00, 0x04, 0x00, 0x02, 0x08, 0x04,  // signature algorithms
      0x00, 0x33, 0x00, 0x02, 0x00, 0x00,              // key share: none
      0x00, 0x2d, 0x00, 0x02, 0x01, 0x01,              // PSK key exchange modes: with (EC)DHE
      // pre-shared key, last: the identity "quendo" of age 0, then one binder
      0x00, 0x29, 0x00, 0x31, 0x00, 0x0c, 0x00, 0x06, 'q', 'u', 'e', 'n', 'd', 'o', 0x00, 0x00, 0x00, 0x00,
  };
  constexpr std::size_t kBinders = 2 + 1 + 32;
  std::vector<std::uint8_t> body(2 + 32);
  body[0] = body[1] = 0x03;
  // Then the random, each hello's own (one sent again is refused).
  static std::atomic<std::uint64_t> hellos{0};
  const std::uint64_t serial = ++hellos ^ static_cast<std::uint64_t>(::getpid()) << 32;
  for (std::size_t i = 0; i < 8; ++i) body[2 + i] = static_cast<std::uint8_t>(serial >> (8 * i));
  // No session id, one suite, no compression, then the extensions.
  const std::size_t extensionsLength = extensions.size() + kBinders;
  const std::uint8_t rest[] = {0x00, 0x00, 0x02, 0x13, 0x01, 0x01, 0x00,
                               0x00, static_cast<std::uint8_t>(extensionsLength)};
  body.insert(body.end(), std::begin(rest), std::end(rest));
  body.insert(body.end(), extensions.begin(), extensions.end());
  const std::size_t bodyLength = body.size() + kBinders;
  std::vector<std::uint8_t> message = {0x01, 0x00, 0x00, static_cast<std::uint8_t>(bodyLength)};
  message.insert(message.end(), body.begin(), body.end());
  const server::Binder binder = server::PskBinder(key, message);
  message.insert(message.end(), {0x00, 0x21, 0x20});
  message.insert(message.end(), binder.begin(), binder.end());
  std::vector<std::uint8_t> record = {0x16, 0x03, 0x01, 0x00, static_cast<std::uint8_t>(message.size())};
  record.insert(record.end(), message.begin(), message.end());
  return record;
}

}  // namespace remote_test
