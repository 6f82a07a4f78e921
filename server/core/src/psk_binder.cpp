/*
 * Computes the TLS 1.3 binder of an external pre-shared key and checks a peer's binder against it.
 * PskBinder chains HMAC-SHA256 calls from early secret to binder key to finished key, and the last
 * one covers the hash of the truncated ClientHello. BinderProvesKey recomputes that value and
 * compares.
 */
#include "psk_binder.h"

#include <gnutls/crypto.h>
#include <gnutls/gnutls.h>

#include <string_view>
#include <vector>

namespace server {

namespace {

Binder Hmac(std::span<const std::uint8_t> key, std::span<const std::uint8_t> data) {
  Binder out{};
  gnutls_hmac_fast(GNUTLS_MAC_SHA256, key.data(), key.size(), data.data(), data.size(), out.data());
  return out;
}

// HKDF-Expand-Label of TLS 1.3 for an output as long as the hash.
Binder ExpandLabel(const Binder& secret, std::string_view label, std::span<const std::uint8_t> context) {
  constexpr std::string_view kPrefix = "tls13 ";
  // The output length in two bytes, then the whole label's length in one: for "finished" that is 6
  // + 8 = 14.
  std::vector<std::uint8_t> info = {0x00, static_cast<std::uint8_t>(sizeof(Binder)),
                                    static_cast<std::uint8_t>(kPrefix.size() + label.size())};
  info.insert(info.end(), kPrefix.begin(), kPrefix.end());
  info.insert(info.end(), label.begin(), label.end());
  info.push_back(static_cast<std::uint8_t>(context.size()));
  info.insert(info.end(), context.begin(), context.end());
  // HKDF-Expand's block counter: 32 bytes are one block of SHA-256 output, so a single HMAC is
  // enough.
  info.push_back(0x01);
  return Hmac(secret, info);
}

}  // namespace

Binder PskBinder(const remote::Secret& key, std::span<const std::uint8_t> truncated) {
  const Binder zeros{};
  const Binder early = Hmac(zeros, key);
  Binder emptyHash{}, helloHash{};
  gnutls_hash_fast(GNUTLS_DIG_SHA256, "", 0, emptyHash.data());
  gnutls_hash_fast(GNUTLS_DIG_SHA256, truncated.data(), truncated.size(), helloHash.data());
  const Binder binderKey = ExpandLabel(early, "ext binder", emptyHash);
  const Binder finished = ExpandLabel(binderKey, "finished", {});
  return Hmac(finished, helloHash);
}

bool BinderProvesKey(const remote::Secret& key, std::span<const std::uint8_t> truncated,
                     std::span<const std::uint8_t> binder) {
  // The loop below indexes binder up to expected's size, so a shorter one has to be turned away
  // first.
  if (binder.size() != sizeof(Binder)) return false;
  const Binder expected = PskBinder(key, truncated);
  std::uint8_t differs = 0;
  for (std::size_t i = 0; i < expected.size(); ++i) differs |= static_cast<std::uint8_t>(expected[i] ^ binder[i]);
  return differs == 0;
}

}  // namespace server
