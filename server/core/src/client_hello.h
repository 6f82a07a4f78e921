// How much of a plausible TLS ClientHello a peer has sent, judged from the
// bytes it sent so far (peeked, left for the TLS library to read). Only a
// whole ClientHello message counts: a complete record is not enough, as a
// record may hold a single byte of the message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "remote/secret.h"

namespace server {

enum class Hello {
  kIncomplete,  // nothing wrong so far, more is needed
  kWhole,       // a whole, well-formed ClientHello
  kNotTls,      // not the beginning of a TLS ClientHello
};

struct HelloSoFar {
  Hello hello = Hello::kIncomplete;
  // While incomplete: how many bytes must have come before more can be told.
  std::size_t needed = 0;
  // When whole: whether it offers a pre-shared key the way the TLS version
  // it will get needs one (over TLS 1.3 a well-formed pre_shared_key
  // extension and the mode with (EC)DHE, over TLS 1.2 a PSK cipher suite).
  // One that does not can never prove the key: it is refused before any
  // work on a key exchange.
  bool psk = false;
  // Whether it will get TLS 1.3, where the hello itself proves the key.
  bool tls13 = false;
  // Over TLS 1.3, when a key was given: whether its first identity's binder
  // is the one that key gives. One that is not holds another key.
  bool proven = false;
  // When proven: the binder's first bytes, which tell this hello from
  // another.
  std::uint64_t binderTag = 0;
};

// The ClientHello in the first bytes of a connection; its binder checked
// against `key` when one is given.
HelloSoFar HelloIn(std::span<const std::uint8_t> bytes, const remote::Secret* key = nullptr);

// The same, peeked from the socket without waiting.
HelloSoFar PeekHello(int fd, const remote::Secret* key = nullptr);

}  // namespace server
