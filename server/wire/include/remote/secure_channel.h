// One authenticated, encrypted connection carrying frames: TLS with the
// per-installation secret as pre-shared key (GnuTLS). A peer without the
// secret fails the handshake, so it never gets to send a frame.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "remote/frame.h"
#include "remote/secret.h"

namespace remote {

enum class Strictness {
  kStandard,  // TLS 1.2 or 1.3, pre-shared key with or without an ephemeral key exchange
  kHigh,      // TLS 1.3 only, always with an ephemeral (EC)DHE key exchange (forward secrecy)
};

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

  // Connects to host:port (a name or a numeric address) and authenticates;
  // nullptr with the reason in `error` when that fails.
  static std::unique_ptr<SecureChannel> Connect(const std::string& host, std::uint16_t port, const Secret& secret,
                                                Strictness strictness, std::string* error);
  // The server's side of an accepted socket, which it owns from here on.
  static std::unique_ptr<SecureChannel> Accept(int socket, const Secret& secret, std::string* error);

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
