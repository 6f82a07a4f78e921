/*
 * Carries frames over a TCP socket inside a TLS session whose only credential is the shared
 * secret. Connecting resolves and dials a host, accepting takes over a socket, and both then run
 * the same set-up and handshake, so a channel object exists only once the peer has proved it holds
 * the secret. Frames are sent as a header followed by the body and read back in that order. The
 * socket, session and credentials live in one heap object that the channel owns and whose
 * destructor releases them, on failed set-ups too.
 */
#include "remote/secure_channel.h"

#include <gnutls/gnutls.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace remote {

namespace {

// Bounds the whole handshake, 10 seconds, so a silent peer cannot hold Connect or Accept in it
// forever. It does not apply to later sends and receives.
constexpr unsigned kHandshakeMilliseconds = 10000;
constexpr const char* kIdentity = "quendo";
// Removing all key exchanges before adding the PSK ones leaves no certificate or anonymous way in.
// The server always uses this list.
constexpr const char* kStandardPriority =
    "NORMAL:-VERS-ALL:+VERS-TLS1.3:+VERS-TLS1.2:-KX-ALL:+ECDHE-PSK:+DHE-PSK:+PSK";
// Leaves out plain PSK, so an ephemeral exchange is the only kind that can be agreed on.
constexpr const char* kHighPriority = "NORMAL:-VERS-ALL:+VERS-TLS1.3:-KX-ALL:+ECDHE-PSK:+DHE-PSK";

// Our own transport: send() with MSG_NOSIGNAL, so a peer that went away
// gives an error rather than SIGPIPE in a process that never asked for it.
ssize_t Push(gnutls_transport_ptr_t fd, const void* data, size_t size) {
  return ::send(static_cast<int>(reinterpret_cast<intptr_t>(fd)), data, size, MSG_NOSIGNAL);
}
ssize_t Pull(gnutls_transport_ptr_t fd, void* data, size_t size) {
  return ::recv(static_cast<int>(reinterpret_cast<intptr_t>(fd)), data, size, 0);
}
// GnuTLS needs this beside Pull to enforce the handshake timeout. The answer is poll's own:
// positive when readable, 0 when the time ran out, -1 on error.
int PullTimeout(gnutls_transport_ptr_t fd, unsigned int ms) {
  pollfd one{.fd = static_cast<int>(reinterpret_cast<intptr_t>(fd)), .events = POLLIN, .revents = 0};
  const int timeout = ms == GNUTLS_INDEFINITE_TIMEOUT ? -1 : static_cast<int>(ms);
  return ::poll(&one, 1, timeout);
}

// Answers a connected socket that the caller must close, or -1 with `error` filled.
int Resolve(const std::string& host, std::uint16_t port, std::string* error) {
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (const int rc = ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found); rc != 0) {
    *error = "cannot resolve " + host + ": " + gai_strerror(rc);
    return -1;
  }
  int fd = -1;
  std::string why = "no address";
  // Addresses are tried in the resolver's order until one connects: if the first refuses and the
  // second accepts, the second is used and the first's reason is dropped. When all fail, the last
  // connect failure is reported.
  for (addrinfo* a = found; a && fd < 0; a = a->ai_next) {
    fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) continue;
    if (::connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
      // Read before close, which may overwrite errno.
      why = std::strerror(errno);
      ::close(fd);
      fd = -1;
    }
  }
  ::freeaddrinfo(found);
  if (fd < 0) *error = "cannot connect to " + host + ":" + std::to_string(port) + ": " + why;
  return fd;
}

}  // namespace

struct SecureChannel::Tls {
  int fd = -1;
  // Filled only on the accepting side, where ServerKey reads it during the handshake.
  Secret secret{};
  gnutls_session_t session = nullptr;
  gnutls_psk_client_credentials_t client = nullptr;
  gnutls_psk_server_credentials_t server = nullptr;

  // The session goes before the credentials because it refers to them without a copy of its own.
  ~Tls() {
    if (session) gnutls_deinit(session);
    if (client) gnutls_psk_free_client_credentials(client);
    if (server) gnutls_psk_free_server_credentials(server);
    if (fd >= 0) ::close(fd);
  }

  // The server's key for a client's identity: there is one key, the secret.
  static int ServerKey(gnutls_session_t session, const char*, gnutls_datum_t* key) {
    const auto* self = static_cast<const Tls*>(gnutls_session_get_ptr(session));
    // GnuTLS frees the key itself, so it must come from gnutls_malloc.
    key->data = static_cast<unsigned char*>(gnutls_malloc(self->secret.size()));
    if (!key->data) return -1;
    std::memcpy(key->data, self->secret.data(), self->secret.size());
    key->size = static_cast<unsigned>(self->secret.size());
    return 0;
  }

  // Expects `fd` and exactly one of the two credentials to be set already. After false the object
  // is only fit to be destroyed.
  bool Start(unsigned flags, const char* priority, std::string* error) {
    int rc = gnutls_init(&session, flags);
    if (rc == GNUTLS_E_SUCCESS) rc = gnutls_priority_set_direct(session, priority, nullptr);
    if (rc == GNUTLS_E_SUCCESS) {
      rc = client ? gnutls_credentials_set(session, GNUTLS_CRD_PSK, client)
                  : gnutls_credentials_set(session, GNUTLS_CRD_PSK, server);
    }
    if (rc != GNUTLS_E_SUCCESS) {
      *error = std::string("TLS set-up failed: ") + gnutls_strerror(rc);
      return false;
    }
    // ServerKey finds the secret through this pointer, so it must be set before the handshake. It
    // stays valid because the object is on the heap and only its unique_ptr moves.
    gnutls_session_set_ptr(session, this);
    gnutls_transport_set_ptr(session, reinterpret_cast<gnutls_transport_ptr_t>(static_cast<intptr_t>(fd)));
    gnutls_transport_set_push_function(session, Push);
    gnutls_transport_set_pull_function(session, Pull);
    gnutls_transport_set_pull_timeout_function(session, PullTimeout);
    gnutls_handshake_set_timeout(session, kHandshakeMilliseconds);
    // Non-fatal results, such as an interrupted call or a warning alert, are retried; an expired
    // timeout is fatal and ends the loop.
    do {
      rc = gnutls_handshake(session);
    } while (rc < 0 && gnutls_error_is_fatal(rc) == 0);
    if (rc < 0) {
      *error = std::string("authentication failed (wrong or missing secret?): ") + gnutls_strerror(rc);
      return false;
    }
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return true;
  }
};

SecureChannel::SecureChannel(std::unique_ptr<Tls> tls) : tls_(std::move(tls)) {}

SecureChannel::~SecureChannel() = default;

std::unique_ptr<SecureChannel> SecureChannel::Connect(const std::string& host, std::uint16_t port,
                                                      const Secret& secret, Strictness strictness,
                                                      std::string* error) {
  auto tls = std::make_unique<Tls>();
  tls->fd = Resolve(host, port, error);
  if (tls->fd < 0) return nullptr;
  gnutls_datum_t key{const_cast<unsigned char*>(secret.data()), static_cast<unsigned>(secret.size())};
  if (gnutls_psk_allocate_client_credentials(&tls->client) != GNUTLS_E_SUCCESS ||
      gnutls_psk_set_client_credentials(tls->client, kIdentity, &key, GNUTLS_PSK_KEY_RAW) != GNUTLS_E_SUCCESS) {
    *error = "TLS credentials could not be made";
    return nullptr;
  }
  const char* priority = strictness == Strictness::kHigh ? kHighPriority : kStandardPriority;
  if (!tls->Start(GNUTLS_CLIENT, priority, error)) return nullptr;
  return std::unique_ptr<SecureChannel>(new SecureChannel(std::move(tls)));
}

std::unique_ptr<SecureChannel> SecureChannel::Accept(int socket, const Secret& secret, std::string* error) {
  auto tls = std::make_unique<Tls>();
  // Taken over first, so that each failure below closes the socket as well.
  tls->fd = socket;
  tls->secret = secret;
  if (gnutls_psk_allocate_server_credentials(&tls->server) != GNUTLS_E_SUCCESS) {
    *error = "TLS credentials could not be made";
    return nullptr;
  }
  gnutls_psk_set_server_credentials_function(tls->server, &Tls::ServerKey);
  gnutls_psk_set_server_known_dh_params(tls->server, GNUTLS_SEC_PARAM_MEDIUM);
  if (!tls->Start(GNUTLS_SERVER, kStandardPriority, error)) return nullptr;
  return std::unique_ptr<SecureChannel>(new SecureChannel(std::move(tls)));
}

void SecureChannel::SendRaw(std::span<const std::uint8_t> bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    // One call sends at most one TLS record, normally up to 16384 bytes: 40000 bytes go out as
    // 16384, 16384 and 7232. After an interruption `sent` is unchanged, so the call is repeated
    // with the same arguments, as GnuTLS requires.
    const ssize_t n = gnutls_record_send(tls_->session, bytes.data() + sent, bytes.size() - sent);
    if (n == GNUTLS_E_AGAIN || n == GNUTLS_E_INTERRUPTED) continue;
    if (n < 0) throw ChannelClosed(std::string("sending failed: ") + gnutls_strerror(static_cast<int>(n)));
    sent += static_cast<std::size_t>(n);
  }
}

void SecureChannel::SendFrame(std::uint8_t kind, const FrameWriter& payload) {
  const std::vector<std::uint8_t>& body = payload.bytes();
  // Checked before anything is written, so the stream stays in step and the connection remains
  // usable despite the exception's name.
  if (body.size() > kMaxPayloadBytes) throw ChannelClosed("a frame over the limit was not sent");
  // Header and body share one buffer, so a small frame leaves as one record rather than two.
  std::vector<std::uint8_t> frame(kHeaderBytes + body.size());
  const auto header = EncodeHeader(kind, static_cast<std::uint32_t>(body.size()));
  std::memcpy(frame.data(), header.data(), header.size());
  if (!body.empty()) std::memcpy(frame.data() + kHeaderBytes, body.data(), body.size());
  SendRaw(frame);
}

void SecureChannel::ReceiveExactly(std::uint8_t* data, std::size_t count) {
  std::size_t got = 0;
  while (got < count) {
    const ssize_t n = gnutls_record_recv(tls_->session, data + got, count - got);
    if (n == GNUTLS_E_AGAIN || n == GNUTLS_E_INTERRUPTED) continue;
    // The peer ended the session in an orderly way. This throws between frames and in the middle
    // of one alike.
    if (n == 0) throw ChannelClosed("the connection was closed");
    if (n < 0) throw ChannelClosed(std::string("receiving failed: ") + gnutls_strerror(static_cast<int>(n)));
    got += static_cast<std::size_t>(n);
  }
}

std::uint8_t SecureChannel::ReceiveFrame(std::vector<std::uint8_t>& payload) {
  std::array<std::uint8_t, kHeaderBytes> header{};
  ReceiveExactly(header.data(), header.size());
  // A malformed header throws here, before its length is used to size the payload.
  const FrameHeader decoded = DecodeHeader(header);
  payload.resize(decoded.length);
  if (decoded.length > 0) ReceiveExactly(payload.data(), payload.size());
  return decoded.kind;
}

void SecureChannel::Shutdown() noexcept {
  // Only shuts the socket down; closing is left to the destructor, so the descriptor number cannot
  // be reused while another thread is still blocked on it.
  if (tls_->fd >= 0) ::shutdown(tls_->fd, SHUT_RDWR);
}

std::string SecureChannel::KeyExchange() const {
  const char* name = gnutls_kx_get_name(gnutls_kx_get(tls_->session));
  // GnuTLS answers null for an exchange it has no name for, and a std::string must not be built
  // from null.
  return name ? name : "";
}

}  // namespace remote
