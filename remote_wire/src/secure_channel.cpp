#include "remote/secure_channel.h"

#include "name_lookup.h"

#include <fcntl.h>
#include <gnutls/gnutls.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <utility>

namespace remote {

namespace {

constexpr const char* kIdentity = "quendo";
// Only (EC)DHE-PSK and only AEAD ciphers, on both ends: plain PSK would give
// a later thief of the secret every recorded session. Only groups whose
// share is cheap to make: the server makes its share before the peer has
// proven the key, and a larger finite-field group (up to 8192 bits) would
// let any peer buy that work.
constexpr const char* kStandardPriority =
    "NORMAL:-VERS-ALL:+VERS-TLS1.3:+VERS-TLS1.2:-KX-ALL:+ECDHE-PSK:+DHE-PSK:"
    "-GROUP-ALL:+GROUP-X25519:+GROUP-SECP256R1:+GROUP-FFDHE2048:"
    "-CIPHER-ALL:+AES-256-GCM:+CHACHA20-POLY1305:+AES-128-GCM:-MAC-ALL:+AEAD";
constexpr const char* kHighPriority =
    "NORMAL:-VERS-ALL:+VERS-TLS1.3:-KX-ALL:+ECDHE-PSK:+DHE-PSK:"
    "-GROUP-ALL:+GROUP-X25519:+GROUP-SECP256R1:+GROUP-FFDHE2048:"
    "-CIPHER-ALL:+AES-256-GCM:+CHACHA20-POLY1305:+AES-128-GCM:-MAC-ALL:+AEAD";

using Clock = std::chrono::steady_clock;

// Milliseconds left until `deadline` (none: -1, wait for ever), at least 0.
int MillisecondsLeft(const std::optional<Clock::time_point>& deadline) {
  if (!deadline) return -1;
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now()).count();
  return static_cast<int>(std::clamp<long long>(left, 0, 1 << 30));
}

// Waits for `events` on fd until the deadline; false (errno ETIMEDOUT) when
// it passed.
bool Ready(int fd, short events, const std::optional<Clock::time_point>& deadline) {
  if (!deadline) return true;
  for (;;) {
    pollfd one{.fd = fd, .events = events, .revents = 0};
    const int rc = ::poll(&one, 1, MillisecondsLeft(deadline));
    if (rc > 0) return true;
    if (rc == 0 || errno != EINTR) {
      errno = ETIMEDOUT;
      return false;
    }
  }
}

// Connects fd to the address by the deadline, and leaves it blocking: sends
// and receives without a deadline wait on the socket itself.
bool ConnectBy(int fd, const FoundAddress& address, Clock::time_point deadline, std::string* why) {
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address.address), address.length) != 0) {
    if (errno != EINPROGRESS) {
      *why = std::strerror(errno);
      return false;
    }
    if (!Ready(fd, POLLOUT, deadline)) {
      *why = "no answer in time";
      return false;
    }
    int failure = 0;
    socklen_t length = sizeof failure;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &failure, &length) != 0 || failure != 0) {
      *why = std::strerror(failure != 0 ? failure : errno);
      return false;
    }
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    *why = std::strerror(errno);
    return false;
  }
  return true;
}

// A socket connected to one of host:port's addresses `found` within
// `within`; -1 with the reason in `error`.
int ConnectAny(const std::vector<FoundAddress>& found, const std::string& host, std::uint16_t port,
               std::chrono::milliseconds within, std::string* error) {
  // One bound for every address tried.
  const Clock::time_point deadline = Clock::now() + within;
  int fd = -1;
  std::string why = "no address";
  for (auto a = found.begin(); a != found.end() && fd < 0; ++a) {
    fd = ::socket(a->family, a->socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->protocol);
    if (fd < 0) {
      why = std::strerror(errno);
      continue;
    }
    if (!ConnectBy(fd, *a, deadline, &why)) {
      ::close(fd);
      fd = -1;
    }
  }
  if (fd < 0) *error = "cannot connect to " + host + ":" + std::to_string(port) + ": " + why;
  return fd;
}

}  // namespace

struct SecureChannel::Tls {
  int fd = -1;
  std::optional<Clock::time_point> deadline;
  Secret secret{};
  gnutls_session_t session = nullptr;
  gnutls_psk_client_credentials_t client = nullptr;
  gnutls_psk_server_credentials_t server = nullptr;
  // The server looked up the key for the peer's identity (the peer got as
  // far as proving it holds the key).
  bool keyLookedUp = false;
  // The peer sent something.
  bool heard = false;
  // What ended a client's handshake.
  Failure failure = Failure::kNone;
  // Till the peer has sent something, a handshake waits no longer than
  // this (a client's: a server that drops it unanswered may have lost its
  // word of it on the way).
  std::optional<Clock::time_point> silence;
  std::function<void(bool)> helloAwaited;
  std::function<void()> flightSent;

  ~Tls() {
    if (session) gnutls_deinit(session);
    if (client) gnutls_psk_free_client_credentials(client);
    if (server) gnutls_psk_free_server_credentials(server);
    // Whatever ended the connection (a refusal, an alert, the end of a
    // session), its peer hears it even over a lossy network.
    CloseOrderly(fd);
  }

  // Our own transport: send() with MSG_NOSIGNAL, so a peer that went away
  // gives an error rather than SIGPIPE in a process that never asked for
  // it, and both directions bounded by the deadline.
  static ssize_t Push(gnutls_transport_ptr_t self, const void* data, size_t size) {
    const Tls& tls = *static_cast<const Tls*>(self);
    for (;;) {
      if (!Ready(tls.fd, POLLOUT, tls.deadline)) return -1;
      const ssize_t n = ::send(tls.fd, data, size, MSG_NOSIGNAL | (tls.deadline ? MSG_DONTWAIT : 0));
      if (n >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) return n;
    }
  }
  // The deadline, or the end of the silence allowed when that is sooner.
  std::optional<Clock::time_point> Until() const {
    if (heard || !silence) return deadline;
    return deadline ? std::min(*deadline, *silence) : *silence;
  }

  static ssize_t Pull(gnutls_transport_ptr_t self, void* data, size_t size) {
    Tls& tls = *static_cast<Tls*>(self);
    for (;;) {
      if (!Ready(tls.fd, POLLIN, tls.Until())) return -1;
      const ssize_t n = ::recv(tls.fd, data, size, tls.deadline ? MSG_DONTWAIT : 0);
      if (n > 0) tls.heard = true;
      if (n >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) return n;
    }
  }
  static int PullTimeout(gnutls_transport_ptr_t self, unsigned int ms) {
    const Tls& tls = *static_cast<const Tls*>(self);
    pollfd one{.fd = tls.fd, .events = POLLIN, .revents = 0};
    int timeout = ms == GNUTLS_INDEFINITE_TIMEOUT ? -1 : static_cast<int>(ms);
    if (const int left = MillisecondsLeft(tls.Until()); left >= 0 && (timeout < 0 || left < timeout)) timeout = left;
    return ::poll(&one, 1, timeout);
  }

  // What a failed handshake tells the user, and its kind in `failure`: a
  // wrong key shows as the peer's refusal to decrypt, a full server as a
  // connection that simply ends.
  std::string HandshakeFailure(int rc) {
    if (server) return ServerHandshakeFailure(rc);
    const std::string detail = gnutls_strerror(rc);
    failure = Failure::kRefused;
    if (rc == GNUTLS_E_FATAL_ALERT_RECEIVED) {
      const gnutls_alert_description_t alert = gnutls_alert_get(session);
      if (alert == GNUTLS_A_DECRYPT_ERROR || alert == GNUTLS_A_BAD_RECORD_MAC ||
          alert == GNUTLS_A_UNKNOWN_PSK_IDENTITY || alert == GNUTLS_A_ILLEGAL_PARAMETER) {
        return "authentication failed (wrong or missing secret?): " + detail;
      }
      const char* name = gnutls_alert_get_name(alert);
      return std::string("the peer refused the TLS handshake: ") + (name ? name : detail.c_str());
    }
    if (rc == GNUTLS_E_DECRYPTION_FAILED || rc == GNUTLS_E_ERROR_IN_FINISHED_PACKET) {
      return "authentication failed (wrong or missing secret?): " + detail;
    }
    if (rc == GNUTLS_E_TIMEDOUT || (rc == GNUTLS_E_PULL_ERROR && errno == ETIMEDOUT)) {
      // Nothing came back: the server never began this handshake (its stage
      // full), or its word that it would not was lost.
      if (!heard) {
        failure = Failure::kUnansweredHandshake;
        return kUnansweredHandshake;
      }
      // Begun but not ended: a server that had no CPU to end it in time.
      failure = Failure::kUnfinishedHandshake;
      return kUnfinishedHandshake;
    }
    if (rc == GNUTLS_E_PREMATURE_TERMINATION || rc == GNUTLS_E_PULL_ERROR || rc == GNUTLS_E_PUSH_ERROR) {
      failure = Failure::kClosedInHandshake;
      return std::string(kClosedInHandshake) + ": " + detail;
    }
    return "the TLS handshake failed: " + detail;
  }

  // The same as the server sees it: what the peer did.
  std::string ServerHandshakeFailure(int rc) const {
    const std::string detail = gnutls_strerror(rc);
    // The peer's proof of the key (the PSK binder, or its Finished message)
    // did not match the one the server's secret gives.
    if (keyLookedUp && (rc == GNUTLS_E_RECEIVED_ILLEGAL_PARAMETER || rc == GNUTLS_E_ILLEGAL_PARAMETER ||
                        rc == GNUTLS_E_DECRYPTION_FAILED || rc == GNUTLS_E_ERROR_IN_FINISHED_PACKET)) {
      return std::string(kWrongKey);
    }
    if (rc == GNUTLS_E_FATAL_ALERT_RECEIVED) {
      const char* name = gnutls_alert_get_name(gnutls_alert_get(session));
      return std::string("the peer ended the TLS handshake with the alert: ") + (name ? name : detail.c_str());
    }
    if (rc == GNUTLS_E_TIMEDOUT || (rc == GNUTLS_E_PULL_ERROR && errno == ETIMEDOUT)) {
      return "its TLS handshake did not end in time";
    }
    if (rc == GNUTLS_E_PREMATURE_TERMINATION || rc == GNUTLS_E_PULL_ERROR || rc == GNUTLS_E_PUSH_ERROR) {
      return "the peer closed the connection during its TLS handshake";
    }
    if (rc == GNUTLS_E_NO_CIPHER_SUITES || rc == GNUTLS_E_UNKNOWN_CIPHER_SUITE ||
        rc == GNUTLS_E_INSUFFICIENT_CREDENTIALS || rc == GNUTLS_E_UNSUPPORTED_VERSION_PACKET ||
        rc == GNUTLS_E_NO_COMMON_KEY_SHARE) {
      return "the peer offers no TLS version, key exchange or cipher this server accepts: " + detail;
    }
    return "its TLS handshake failed: " + detail;
  }

  // The server's key for a client's identity: there is one key, the secret.
  static int ServerKey(gnutls_session_t session, const char*, gnutls_datum_t* key) {
    auto* self = static_cast<Tls*>(gnutls_session_get_ptr(session));
    self->keyLookedUp = true;
    key->data = static_cast<unsigned char*>(gnutls_malloc(self->secret.size()));
    if (!key->data) return -1;
    std::memcpy(key->data, self->secret.data(), self->secret.size());
    key->size = static_cast<unsigned>(self->secret.size());
    return 0;
  }

  // Tells helloAwaited of a HelloRetryRequest sent, and of the ClientHello
  // that answers it; flightSent of the server's flight sent.
  static int WatchHello(gnutls_session_t session, unsigned type, unsigned when, unsigned incoming,
                        const gnutls_datum_t*) {
    const auto* self = static_cast<const Tls*>(gnutls_session_get_ptr(session));
    if (when == GNUTLS_HOOK_POST && !incoming && self->flightSent &&
        (type == GNUTLS_HANDSHAKE_FINISHED || type == GNUTLS_HANDSHAKE_SERVER_HELLO_DONE)) {
      self->flightSent();
    }
    if (!self->helloAwaited) return 0;
    if (type == GNUTLS_HANDSHAKE_HELLO_RETRY_REQUEST && when == GNUTLS_HOOK_POST && !incoming) {
      self->helloAwaited(true);
    } else if (type == GNUTLS_HANDSHAKE_CLIENT_HELLO && when == GNUTLS_HOOK_PRE && incoming) {
      self->helloAwaited(false);
    }
    return 0;
  }

  bool Start(unsigned flags, const char* priority, std::chrono::milliseconds within, std::string* error) {
    int rc = gnutls_init(&session, flags);
    if (rc == GNUTLS_E_SUCCESS) rc = gnutls_priority_set_direct(session, priority, nullptr);
    if (rc == GNUTLS_E_SUCCESS) {
      rc = client ? gnutls_credentials_set(session, GNUTLS_CRD_PSK, client)
                  : gnutls_credentials_set(session, GNUTLS_CRD_PSK, server);
    }
    if (rc != GNUTLS_E_SUCCESS) {
      failure = Failure::kSetUp;
      *error = std::string("TLS set-up failed: ") + gnutls_strerror(rc);
      return false;
    }
    gnutls_session_set_ptr(session, this);
    gnutls_transport_set_ptr(session, this);
    gnutls_transport_set_push_function(session, Push);
    gnutls_transport_set_pull_function(session, Pull);
    gnutls_transport_set_pull_timeout_function(session, PullTimeout);
    if (helloAwaited || flightSent) {
      gnutls_handshake_set_hook_function(session, GNUTLS_HANDSHAKE_ANY, GNUTLS_HOOK_BOTH, WatchHello);
    }
    gnutls_handshake_set_timeout(session, static_cast<unsigned>(within.count()));
    deadline = Clock::now() + within;
    do {
      rc = gnutls_handshake(session);
    } while (rc < 0 && gnutls_error_is_fatal(rc) == 0 && Clock::now() < *Until());
    // Out of time with the handshake unfinished.
    if (rc < 0 && gnutls_error_is_fatal(rc) == 0) rc = GNUTLS_E_TIMEDOUT;
    if (rc < 0) {
      *error = HandshakeFailure(rc);
      // The peer is told why when it is still there to hear it.
      if (rc != GNUTLS_E_PULL_ERROR && rc != GNUTLS_E_PUSH_ERROR && rc != GNUTLS_E_TIMEDOUT &&
          rc != GNUTLS_E_PREMATURE_TERMINATION) {
        deadline = Clock::now() + std::chrono::seconds(1);
        gnutls_alert_send_appropriate(session, rc);
      }
      deadline.reset();
      return false;
    }
    deadline.reset();
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return true;
  }
};

void CloseOrderly(int fd) noexcept {
  if (fd < 0) return;
  ::shutdown(fd, SHUT_WR);
  // What has come so far, and no more than a peer could send in a moment:
  // one that keeps sending is not waited for.
  std::array<std::uint8_t, 4096> bytes;
  for (int reads = 0; reads < 64 && ::recv(fd, bytes.data(), bytes.size(), MSG_DONTWAIT) > 0; ++reads) {
  }
  ::close(fd);
}

SecureChannel::SecureChannel(std::unique_ptr<Tls> tls) : tls_(std::move(tls)) {}

SecureChannel::~SecureChannel() = default;

std::unique_ptr<SecureChannel> SecureChannel::Connect(const std::string& host, std::uint16_t port,
                                                      const Secret& secret, Strictness strictness,
                                                      std::string* error, std::chrono::milliseconds connectTime,
                                                      std::optional<Clock::time_point> by, ConnectReport* report) {
  // Each step's own bound, or what is left until `by` when that is less.
  const auto within = [&by](std::chrono::milliseconds bound) {
    if (!by) return bound;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*by - Clock::now());
    return std::clamp(left, std::chrono::milliseconds(1), bound);
  };
  ConnectReport unused;
  ConnectReport& told = report ? *report : unused;
  told = {};
  auto tls = std::make_unique<Tls>();
  // The name lookup is bounded by the call's bound, or else by the
  // connection's own time.
  const Clock::time_point lookedUpBy = by ? *by : Clock::now() + connectTime;
  const std::vector<FoundAddress> found = LookUp(host, port, lookedUpBy, error);
  if (found.empty()) {
    told.failure = Failure::kLookup;
    return nullptr;
  }
  tls->fd = ConnectAny(found, host, port, within(connectTime), error);
  if (tls->fd < 0) {
    told.failure = Failure::kConnect;
    return nullptr;
  }
  gnutls_datum_t key{const_cast<unsigned char*>(secret.data()), static_cast<unsigned>(secret.size())};
  if (gnutls_psk_allocate_client_credentials(&tls->client) != GNUTLS_E_SUCCESS ||
      gnutls_psk_set_client_credentials(tls->client, kIdentity, &key, GNUTLS_PSK_KEY_RAW) != GNUTLS_E_SUCCESS) {
    told.failure = Failure::kSetUp;
    *error = "TLS credentials could not be made";
    return nullptr;
  }
  const char* priority = strictness == Strictness::kHigh ? kHighPriority : kStandardPriority;
  tls->silence = Clock::now() + kClientHandshakeSilence;
  const bool started = tls->Start(GNUTLS_CLIENT, priority, within(kClientHandshakeTime), error);
  told.answered = tls->heard;
  if (!started) {
    told.failure = tls->failure;
    return nullptr;
  }
  return std::unique_ptr<SecureChannel>(new SecureChannel(std::move(tls)));
}

std::unique_ptr<SecureChannel> SecureChannel::Accept(int socket, const Secret& secret, std::string* error,
                                                     std::chrono::milliseconds within,
                                                     std::function<void(bool)> helloAwaited,
                                                     std::function<void()> flightSent) {
  auto tls = std::make_unique<Tls>();
  tls->fd = socket;
  tls->secret = secret;
  tls->helloAwaited = std::move(helloAwaited);
  tls->flightSent = std::move(flightSent);
  if (gnutls_psk_allocate_server_credentials(&tls->server) != GNUTLS_E_SUCCESS) {
    *error = "TLS credentials could not be made";
    return nullptr;
  }
  gnutls_psk_set_server_credentials_function(tls->server, &Tls::ServerKey);
  gnutls_psk_set_server_known_dh_params(tls->server, GNUTLS_SEC_PARAM_MEDIUM);
  if (!tls->Start(GNUTLS_SERVER, kStandardPriority, within, error)) return nullptr;
  return std::unique_ptr<SecureChannel>(new SecureChannel(std::move(tls)));
}

void SecureChannel::SendRaw(std::span<const std::uint8_t> bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = gnutls_record_send(tls_->session, bytes.data() + sent, bytes.size() - sent);
    if (n == GNUTLS_E_AGAIN || n == GNUTLS_E_INTERRUPTED) continue;
    if (n < 0) throw ChannelClosed(std::string("sending failed: ") + gnutls_strerror(static_cast<int>(n)));
    sent += static_cast<std::size_t>(n);
  }
}

void SecureChannel::SendFrame(std::uint8_t kind, const FrameWriter& payload) {
  const std::vector<std::uint8_t>& body = payload.bytes();
  if (body.size() > kMaxPayloadBytes) throw ChannelClosed("a frame over the limit was not sent");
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
    if (n == 0) throw ChannelClosed("the connection was closed");
    if (n < 0) throw ChannelClosed(std::string("receiving failed: ") + gnutls_strerror(static_cast<int>(n)));
    got += static_cast<std::size_t>(n);
  }
}

std::uint8_t SecureChannel::ReceiveFrame(std::vector<std::uint8_t>& payload) {
  std::array<std::uint8_t, kHeaderBytes> header{};
  ReceiveExactly(header.data(), header.size());
  const FrameHeader decoded = DecodeHeader(header);
  payload.resize(decoded.length);
  if (decoded.length > 0) ReceiveExactly(payload.data(), payload.size());
  return decoded.kind;
}

void SecureChannel::SetDeadline(std::optional<std::chrono::steady_clock::time_point> deadline) {
  tls_->deadline = deadline;
}

bool SecureChannel::WaitForInput(std::chrono::milliseconds bound) {
  if (gnutls_record_check_pending(tls_->session) > 0) return true;
  pollfd one{.fd = tls_->fd, .events = POLLIN, .revents = 0};
  // poll takes an int of milliseconds: a longer bound waits that long.
  const int timeout = static_cast<int>(std::clamp<long long>(bound.count(), 0, INT_MAX));
  int rc = 0;
  while ((rc = ::poll(&one, 1, timeout)) < 0 && errno == EINTR) {
  }
  return rc != 0;
}

void SecureChannel::KeepAlive() {
  // A peer that answers no probe for about a minute and a half is gone.
  const int on = 1, idle = 60, interval = 10, count = 3;
  ::setsockopt(tls_->fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
  ::setsockopt(tls_->fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
  ::setsockopt(tls_->fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
  ::setsockopt(tls_->fd, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count);
}

void SecureChannel::Shutdown() noexcept {
  if (tls_->fd >= 0) ::shutdown(tls_->fd, SHUT_RDWR);
}

std::string SecureChannel::KeyExchange() const {
  const char* name = gnutls_kx_get_name(gnutls_kx_get(tls_->session));
  return name ? name : "";
}

}  // namespace remote
