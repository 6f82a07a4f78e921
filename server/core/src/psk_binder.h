// The binder of an external pre-shared key in a TLS 1.3 ClientHello (over
// SHA-256, as the server's key is): a few HMACs, so the server can tell a
// peer holding the key from one that does not before any key exchange.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "remote/secret.h"

namespace server {

using Binder = std::array<std::uint8_t, 32>;

// The binder `key` gives the ClientHello message `truncated` (its handshake
// header and body up to, not including, its binders).
Binder PskBinder(const remote::Secret& key, std::span<const std::uint8_t> truncated);

// Whether `binder` is the one `key` gives `truncated`; compared in constant
// time, so that a peer learns nothing of it from the server's answer time.
bool BinderProvesKey(const remote::Secret& key, std::span<const std::uint8_t> truncated,
                     std::span<const std::uint8_t> binder);

}  // namespace server
