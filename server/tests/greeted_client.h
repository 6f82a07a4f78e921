// A keyed client that offers only what its priority names, from a source
// address of its own: whether the server served it, told it it is busy, or
// cut it off with no word.
#pragma once

#include <gnutls/gnutls.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <vector>

#include "origin_flood.h"
#include "remote/frame.h"
#include "remote/greeting.h"
#include "remote/secret.h"

namespace remote_test {

// kCut is also the answer for whatever gives no readable greeting: no connection, a failed
// handshake, a frame of another kind or an unknown greeting number.
enum class Greeted { kServed, kBusy, kCut };

namespace detail {

// One TLS record may bring fewer bytes than asked for, so the loop goes on until `count` are
// there. A close by the peer (0) or another error gives false, with `data` perhaps partly filled;
// a count of 0 succeeds without receiving.
inline bool ReceiveAll(gnutls_session_t session, std::uint8_t* data, std::size_t count) {
  for (std::size_t got = 0; got < count;) {
    const ssize_t n = gnutls_record_recv(session, data + got, count - got);
    if (n == GNUTLS_E_AGAIN || n == GNUTLS_E_INTERRUPTED) continue;
    if (n <= 0) return false;
    got += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace detail

inline Greeted GreetedClient(const sockaddr_storage& from, const sockaddr_storage& to, const remote::Secret& secret,
                             const char* priority) {
  // Waiting for the connection leaves the socket blocking, so the GnuTLS calls below need no poll
  // loop of their own.
  const int fd = ConnectionFrom(from, to, true);
  if (fd < 0) return Greeted::kCut;
  gnutls_psk_client_credentials_t credentials = nullptr;
  gnutls_psk_allocate_client_credentials(&credentials);
  gnutls_datum_t key{const_cast<unsigned char*>(secret.data()), static_cast<unsigned>(secret.size())};
  gnutls_psk_set_client_credentials(credentials, "quendo", &key, GNUTLS_PSK_KEY_RAW);
  gnutls_session_t session = nullptr;
  gnutls_init(&session, GNUTLS_CLIENT);
  gnutls_priority_set_direct(session, priority, nullptr);
  gnutls_credentials_set(session, GNUTLS_CRD_PSK, credentials);
  gnutls_transport_set_int(session, fd);
  // Running out of this time is a fatal error to GnuTLS, so it also ends the loop below.
  gnutls_handshake_set_timeout(session, static_cast<unsigned>(remote::kClientHandshakeTime.count()));
  int rc = 0;
  do {
    rc = gnutls_handshake(session);
  } while (rc < 0 && gnutls_error_is_fatal(rc) == 0);
  Greeted greeted = Greeted::kCut;
  std::array<std::uint8_t, remote::kHeaderBytes> header{};
  if (rc == GNUTLS_E_SUCCESS && detail::ReceiveAll(session, header.data(), header.size())) {
    try {
      const remote::FrameHeader decoded = remote::DecodeHeader(header);
      std::vector<std::uint8_t> payload(decoded.length);
      // The kind is checked first, so the payload of any other frame is never waited for.
      if (decoded.kind == remote::kGreetingKind && detail::ReceiveAll(session, payload.data(), payload.size())) {
        remote::FrameReader reader(payload);
        const std::uint32_t greeting = reader.U32();
        greeted = greeting == static_cast<std::uint32_t>(remote::Greeting::kServed) ? Greeted::kServed
                  : greeting == static_cast<std::uint32_t>(remote::Greeting::kBusy) ? Greeted::kBusy
                                                                                     : Greeted::kCut;
      }
    } catch (const remote::MalformedFrame&) {
    }
  }
  // The session only points to the credentials, so it has to go before they are freed.
  gnutls_deinit(session);
  gnutls_psk_free_client_credentials(credentials);
  ::close(fd);
  return greeted;
}

}  // namespace remote_test
