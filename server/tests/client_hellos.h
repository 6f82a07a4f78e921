// ClientHellos as peers send them, for sending raw to the server: the first
// flight of a GnuTLS client offering only what its priority names, with a
// pre-shared key (the server's, or not) or with none at all.
#pragma once

#include <gnutls/gnutls.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "remote/secret.h"

namespace remote_test {

enum class Key { kWrongPsk, kNone };

// The key the hellos with a pre-shared key are bound with: not the server's.
inline const remote::Secret kMadeUpKey = {1, 2, 3};

// The hello bound with `secret`: with the server's, each one proves the key
// by its binder (each its own: a new random and key share).
inline std::vector<std::uint8_t> GnutlsClientHello(const char* priority, Key key, remote::Secret secret) {
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, ends) != 0) return {};
  gnutls_psk_client_credentials_t psk = nullptr;
  gnutls_certificate_credentials_t certificates = nullptr;
  gnutls_datum_t datum{secret.data(), static_cast<unsigned>(secret.size())};
  gnutls_session_t session = nullptr;
  gnutls_init(&session, GNUTLS_CLIENT | GNUTLS_NONBLOCK);
  gnutls_priority_set_direct(session, priority, nullptr);
  if (key == Key::kWrongPsk) {
    gnutls_psk_allocate_client_credentials(&psk);
    gnutls_psk_set_client_credentials(psk, "quendo", &datum, GNUTLS_PSK_KEY_RAW);
    gnutls_credentials_set(session, GNUTLS_CRD_PSK, psk);
  } else {
    gnutls_certificate_allocate_credentials(&certificates);
    gnutls_credentials_set(session, GNUTLS_CRD_CERTIFICATE, certificates);
  }
  gnutls_transport_set_int(session, ends[0]);
  std::vector<std::uint8_t> hello;
  if (gnutls_handshake(session) == GNUTLS_E_AGAIN) {
    hello.resize(65536);
    const ssize_t got = ::recv(ends[1], hello.data(), hello.size(), 0);
    hello.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  }
  gnutls_deinit(session);
  if (psk) gnutls_psk_free_client_credentials(psk);
  if (certificates) gnutls_certificate_free_credentials(certificates);
  ::close(ends[0]);
  ::close(ends[1]);
  return hello;
}

inline std::vector<std::uint8_t> GnutlsClientHello(const char* priority, Key key = Key::kWrongPsk) {
  return GnutlsClientHello(priority, key, kMadeUpKey);
}

inline std::vector<std::uint8_t> KeyedClientHello(const char* priority, const remote::Secret& secret) {
  return GnutlsClientHello(priority, Key::kWrongPsk, secret);
}

// `hello` (one record holding the whole message) with its extension `type`
// left out, or with `contents` in its place; the lengths around it mended.
inline std::vector<std::uint8_t> WithExtension(const std::vector<std::uint8_t>& hello, std::uint16_t type,
                                               const std::optional<std::vector<std::uint8_t>>& contents) {
  std::size_t at = 5 + 4 + 2 + 32;
  at += 1 + hello[at];
  at += 2 + (std::size_t{hello[at]} << 8 | hello[at + 1]);
  at += 1 + hello[at];
  std::vector<std::uint8_t> extensions;
  for (std::size_t e = at + 2; e + 4 <= hello.size();) {
    const std::size_t length = std::size_t{hello[e + 2]} << 8 | hello[e + 3];
    const auto begin = hello.begin() + static_cast<std::ptrdiff_t>(e);
    if ((std::size_t{hello[e]} << 8 | hello[e + 1]) != type) {
      extensions.insert(extensions.end(), begin, begin + static_cast<std::ptrdiff_t>(4 + length));
    } else if (contents) {
      extensions.insert(extensions.end(), begin, begin + 2);
      extensions.push_back(static_cast<std::uint8_t>(contents->size() >> 8));
      extensions.push_back(static_cast<std::uint8_t>(contents->size()));
      extensions.insert(extensions.end(), contents->begin(), contents->end());
    }
    e += 4 + length;
  }
  std::vector<std::uint8_t> changed(hello.begin(), hello.begin() + static_cast<std::ptrdiff_t>(at));
  changed.push_back(static_cast<std::uint8_t>(extensions.size() >> 8));
  changed.push_back(static_cast<std::uint8_t>(extensions.size()));
  changed.insert(changed.end(), extensions.begin(), extensions.end());
  const std::size_t message = changed.size() - 9;
  changed[3] = static_cast<std::uint8_t>((message + 4) >> 8);
  changed[4] = static_cast<std::uint8_t>(message + 4);
  changed[6] = static_cast<std::uint8_t>(message >> 16);
  changed[7] = static_cast<std::uint8_t>(message >> 8);
  changed[8] = static_cast<std::uint8_t>(message);
  return changed;
}

// TLS 1.3 hellos offering a made-up pre-shared key with each group's key
// share, and over TLS 1.2 DHE-PSK: what peers from many origins flood with.
inline const char* const kTls13X25519Psk = "NORMAL:-VERS-ALL:+VERS-TLS1.3:-KX-ALL:+ECDHE-PSK:-GROUP-ALL:+GROUP-X25519";
inline const char* const kTls13P256Psk = "NORMAL:-VERS-ALL:+VERS-TLS1.3:-KX-ALL:+ECDHE-PSK:-GROUP-ALL:+GROUP-SECP256R1";
inline const char* const kTls13Ffdhe2048Psk =
    "NORMAL:-VERS-ALL:+VERS-TLS1.3:-KX-ALL:+DHE-PSK:-GROUP-ALL:+GROUP-FFDHE2048";
inline const char* const kTls12DhePsk = "NORMAL:-VERS-ALL:+VERS-TLS1.2:-KX-ALL:+DHE-PSK:-CIPHER-ALL:+AES-128-GCM";
// The extensions a malformed PSK offer leaves out or spoils.
constexpr std::uint16_t kPreSharedKey = 41;
constexpr std::uint16_t kPskModes = 45;

// Hellos of peers without the key that the server once answered with
// 8192-bit finite-field Diffie-Hellman: over TLS 1.2 offering DHE-PSK with
// only that group, and over TLS 1.3 with that key share and no PSK at all.
inline const char* const kOnlyFfdhe8192Tls12 =
    "NORMAL:-VERS-ALL:+VERS-TLS1.2:-KX-ALL:+DHE-PSK:-GROUP-ALL:+GROUP-FFDHE8192";
inline const char* const kOnlyFfdhe8192Tls13 = "NORMAL:-VERS-ALL:+VERS-TLS1.3:-GROUP-ALL:+GROUP-FFDHE8192";
// A TLS 1.2 ECDHE-PSK hello: a keyless peer holding it keeps a whole
// ClientHello in the stage, which the server answers and then waits on.
inline const char* const kTls12EcdhePsk =
    "NORMAL:-VERS-ALL:+VERS-TLS1.2:-KX-ALL:+ECDHE-PSK:-CIPHER-ALL:+CHACHA20-POLY1305";

}  // namespace remote_test
