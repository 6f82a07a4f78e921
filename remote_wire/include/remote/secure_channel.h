// One authenticated, encrypted connection carrying frames: TLS with the
// per-installation secret as pre-shared key (GnuTLS). A peer without the
// secret fails the handshake, so it never gets to send a frame. Both ends
// offer only key exchanges with an ephemeral (EC)DHE key (forward secrecy)
// and only AEAD ciphers: the protocol is our own and has no older peers.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "remote/frame.h"
#include "remote/secret.h"

namespace remote {

enum class Strictness {
  kStandard,  // TLS 1.3, or TLS 1.2 with an AEAD cipher
  kHigh,      // TLS 1.3 only
};

// How long a client waits for the TCP connection at most (a computer that
// is down, or one whose queue of new connections is full, never answers).
inline constexpr std::chrono::milliseconds kClientConnectTime{10000};
// How long a handshake may take at most.
inline constexpr std::chrono::milliseconds kClientHandshakeTime{10000};
// Till its handshake begins, a whole ClientHello waits its turn in a busy
// server's handshake stage at most this long after it connected; the server
// then drops it with an orderly close.
inline constexpr std::chrono::milliseconds kServerTurnTime{6000};
// Once begun, a handshake ends (the client proves the key) within this, or
// the server drops it: two round trips. The server greets a client at once
// when its handshake has ended.
inline constexpr std::chrono::milliseconds kServerProofTime{1000};
// Till the server has sent anything, a client's handshake waits this long at
// most: longer than its ClientHello may wait for its turn, so that a
// handshake that heard nothing back was dropped, and its end lost on the way.
inline constexpr std::chrono::milliseconds kClientHandshakeSilence = kServerTurnTime + std::chrono::seconds(1);
static_assert(kClientHandshakeSilence > kServerTurnTime, "a silent handshake must outlast its turn in the stage");
// After its handshake, a client waits this long at most for the greeting:
// longer than the server may take to end a handshake it began, so that a
// greeting not come by then is a connection the server dropped (its place
// given to a newcomer), its end lost on the way.
inline constexpr std::chrono::milliseconds kClientGreetingSilence = kServerProofTime + std::chrono::seconds(2);
static_assert(kClientGreetingSilence > kServerProofTime, "a greeting's silence must outlast the server's handshake");
// The server's whole bound on a peer's handshake, shorter than the client's:
// a peer still in its handshake holds a place of the few the server keeps
// for peers not yet authenticated.
inline constexpr std::chrono::milliseconds kServerHandshakeTime{3000};

// What ended a client's try for a session, beside its text: whether to try
// again is decided from this alone.
enum class Failure {
  kNone,
  kSetUp,                 // on this side: credentials, TLS set-up, no thread
  kLookup,                // the name lookup failed, or did not end in time
  kConnect,               // no TCP connection (a computer that is off, an address refused)
  kClosedInHandshake,     // the server ended the connection during the handshake with no word
  kUnansweredHandshake,   // nothing came back within the handshake's silence, or the bound
  kUnfinishedHandshake,   // the server began its answer but did not end it in time
  kRefused,               // a wrong key, a TLS alert, a peer of another protocol
  kToldBusy,              // the server's greeting said it is busy
  kClosedBeforeGreeting,  // the server closed after the handshake with no greeting
  kNoGreeting,            // no greeting within its silence after the handshake, or the bound
  kBadGreeting,           // a greeting that does not follow the protocol
};

// How a client's connection went, beside its error's text.
struct ConnectReport {
  Failure failure = Failure::kNone;
  // The peer sent something (a TLS answer).
  bool answered = false;
};

// Why the server refused a peer that does not hold its secret.
inline constexpr const char* kWrongKey = "wrong key: the peer does not hold this server's secret";

// How a client's error begins when the server ended the connection during
// the handshake with no word: what a server full before any TLS work does,
// and one whose handshake stage gave the place to a newcomer.
inline constexpr const char* kClosedInHandshake =
    "the connection was closed during the TLS handshake (the server may be busy)";

// A client's error when its handshake heard nothing back within
// kClientHandshakeSilence, or within its call's bound.
inline constexpr const char* kUnansweredHandshake =
    "the server did not answer the TLS handshake (the server may be busy)";

// A client's error when the server began its answer but the handshake did
// not end within kClientHandshakeTime, or within the call's bound: a server
// too loaded to finish it (its own bound on a handshake begun is far
// shorter, and it then closes).
inline constexpr const char* kUnfinishedHandshake =
    "the server began the TLS handshake but did not end it in time (the server may be busy)";

// Closes a socket with an orderly close (FIN), which TCP resends till the
// peer has it, never a reset, which it does not: what has come is read and
// dropped first (unread bytes make a close send a reset), and the sending
// side is shut before the close.
void CloseOrderly(int fd) noexcept;

// The connection ended or failed; the text says how.
class ChannelClosed : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class SecureChannel {
 public:
  ~SecureChannel();
  SecureChannel(const SecureChannel&) = delete;
  SecureChannel& operator=(const SecureChannel&) = delete;

  // Connects to host:port (a name or a numeric address) within connectTime
  // and authenticates within kClientHandshakeTime (kClientHandshakeSilence
  // till the server answers), all ended by `by` when given, the name lookup
  // too; nullptr with the reason in `error` when that fails. `report`, when
  // given, is told the kind of failure and whether the peer sent anything.
  static std::unique_ptr<SecureChannel> Connect(const std::string& host, std::uint16_t port, const Secret& secret,
                                                Strictness strictness, std::string* error,
                                                std::chrono::milliseconds connectTime = kClientConnectTime,
                                                std::optional<std::chrono::steady_clock::time_point> by = {},
                                                ConnectReport* report = nullptr);
  // The server's side of an accepted socket, which it owns from here on,
  // authenticated within `within`. The reason a handshake failed is said as
  // the server sees it; a peer with another key gets kWrongKey.
  // `helloAwaited`, when given, is told true when the server has asked the
  // peer for another ClientHello (a HelloRetryRequest: till it comes, the
  // peer has sent nothing the server can answer) and false when it came.
  // `flightSent`, when given, is called when the server has sent all it
  // sends before the peer's answer (its Finished, or over TLS 1.2 its
  // ServerHelloDone): the handshake then waits on the peer alone.
  static std::unique_ptr<SecureChannel> Accept(int socket, const Secret& secret, std::string* error,
                                               std::chrono::milliseconds within = kServerHandshakeTime,
                                               std::function<void(bool)> helloAwaited = {},
                                               std::function<void()> flightSent = {});

  // Every send and receive from now on must be done by `deadline`, or it
  // fails with ChannelClosed (the connection is then unusable); none: they
  // may wait for ever.
  void SetDeadline(std::optional<std::chrono::steady_clock::time_point> deadline);
  // Waits up to `bound` until a frame begins to arrive (or the connection
  // ends); false when nothing came.
  bool WaitForInput(std::chrono::milliseconds bound);
  // Has the kernel probe a peer that went silent, so that a vanished one is
  // noticed without anything to send.
  void KeepAlive();
  // Throws ChannelClosed.
  void SendFrame(std::uint8_t kind, const FrameWriter& payload);
  // The next frame's kind, its payload in `payload`. Throws ChannelClosed
  // when the connection ends and MalformedFrame when the frame breaks the
  // protocol (its payload is not read then).
  std::uint8_t ReceiveFrame(std::vector<std::uint8_t>& payload);
  // Bytes sent as they are, frame or not (for checking a peer's defences).
  void SendRaw(std::span<const std::uint8_t> bytes);
  // Ends the connection from any thread; a blocked receive returns at once.
  void Shutdown() noexcept;
  // The key exchange agreed on, for example "ECDHE-PSK".
  std::string KeyExchange() const;

 private:
  struct Tls;
  explicit SecureChannel(std::unique_ptr<Tls> tls);
  void ReceiveExactly(std::uint8_t* data, std::size_t count);

  std::unique_ptr<Tls> tls_;
};

}  // namespace remote
