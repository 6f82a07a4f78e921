// A whole TLS 1.3 ClientHello that draws a HelloRetryRequest: a peer that
// sends it and nothing more has sent a whole ClientHello, yet never
// finishes its handshake. It offers a pre-shared key (with a binder that
// proves nothing, as a keyless peer's would): the server asks for another
// key share before it looks at the binder.
#pragma once

#include <cstdint>
#include <vector>

namespace remote_test {

// Offers TLS_AES_128_GCM_SHA256 and x25519 with an empty key share.
inline std::vector<std::uint8_t> HelloDrawingARetry() {
  std::vector<std::uint8_t> extensions = {
      0x00, 0x2b, 0x00, 0x03, 0x02, 0x03, 0x04,        // supported versions: TLS 1.3
      0x00, 0x0a, 0x00, 0x04, 0x00, 0x02, 0x00, 0x1d,  // supported groups: x25519
      0x00, 0x0d, 0x00, 0x04, 0x00, 0x02, 0x08, 0x04,  // signature algorithms
      0x00, 0x33, 0x00, 0x02, 0x00, 0x00,              // key share: none
      0x00, 0x2d, 0x00, 0x02, 0x01, 0x01,              // PSK key exchange modes: with (EC)DHE
      // pre-shared key, last: the identity "quendo" of age 0, a zero binder
      0x00, 0x29, 0x00, 0x31, 0x00, 0x0c, 0x00, 0x06, 'q', 'u', 'e', 'n', 'd', 'o', 0x00, 0x00, 0x00, 0x00,
      0x00, 0x21, 0x20,
  };
  extensions.resize(extensions.size() + 32);
  std::vector<std::uint8_t> body(2 + 32);
  body[0] = body[1] = 0x03;  // then the random, left zero
  // No session id, one suite, no compression, then the extensions.
  const std::uint8_t rest[] = {0x00, 0x00, 0x02, 0x13, 0x01, 0x01, 0x00,
                               0x00, static_cast<std::uint8_t>(extensions.size())};
  for (const std::uint8_t byte : rest) body.push_back(byte);
  for (const std::uint8_t byte : extensions) body.push_back(byte);
  const std::size_t message = body.size() + 4;
  std::vector<std::uint8_t> record = {0x16, 0x03, 0x01, 0x00, static_cast<std::uint8_t>(message),
                                      0x01, 0x00, 0x00, static_cast<std::uint8_t>(body.size())};
  for (const std::uint8_t byte : body) record.push_back(byte);
  return record;
}

}  // namespace remote_test
