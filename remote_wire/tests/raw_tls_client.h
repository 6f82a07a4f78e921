// A bare TLS client with the pre-shared key, for checking what a peer of
// the protocol agrees to: it offers only what its priority string names.
#pragma once

#include <gnutls/gnutls.h>

#include <string>

#include "remote/secret.h"

namespace remote_test {

// The client's handshake on the connected socket `fd` (left open): the key
// exchange agreed on, "refused", or "priority not understood".
inline std::string RawTlsHandshake(int fd, const remote::Secret& secret, const char* priority) {
  gnutls_psk_client_credentials_t credentials = nullptr;
  gnutls_psk_allocate_client_credentials(&credentials);
  gnutls_datum_t key{const_cast<unsigned char*>(secret.data()), static_cast<unsigned>(secret.size())};
  gnutls_psk_set_client_credentials(credentials, "quendo", &key, GNUTLS_PSK_KEY_RAW);
  gnutls_session_t session = nullptr;
  gnutls_init(&session, GNUTLS_CLIENT);
  std::string result;
  if (gnutls_priority_set_direct(session, priority, nullptr) != GNUTLS_E_SUCCESS) {
    result = "priority not understood";
  } else {
    gnutls_credentials_set(session, GNUTLS_CRD_PSK, credentials);
    gnutls_transport_set_int(session, fd);
    gnutls_handshake_set_timeout(session, 10000);
    int rc = 0;
    do {
      rc = gnutls_handshake(session);
    } while (rc < 0 && gnutls_error_is_fatal(rc) == 0);
    result = rc < 0 ? "refused" : gnutls_kx_get_name(gnutls_kx_get(session));
  }
  gnutls_deinit(session);
  gnutls_psk_free_client_credentials(credentials);
  return result;
}

}  // namespace remote_test
