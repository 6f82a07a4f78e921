// ClientHellos as peers send them, for sending raw to the server: the first
// flight of a GnuTLS client offering only what its priority names, with a
// pre-shared key (not the server's) or with none at all.
#pragma once

#include <gnutls/gnutls.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

namespace remote_test {

enum class Key { kWrongPsk, kNone };

inline std::vector<std::uint8_t> GnutlsClientHello(const char* priority, Key key = Key::kWrongPsk) {
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, ends) != 0) return {};
  gnutls_psk_client_credentials_t psk = nullptr;
  gnutls_certificate_credentials_t certificates = nullptr;
  std::uint8_t secret[32] = {1, 2, 3};
  gnutls_datum_t datum{secret, sizeof secret};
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
