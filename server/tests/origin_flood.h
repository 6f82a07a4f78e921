// Peers flooding a server from many origins at once: from each of a list of
// source addresses, connections that send one ClientHello and hold (each
// reopened once the server closes it), or that go through a whole TLS 1.2
// DHE-PSK handshake with a made-up identity and key, on threads of their
// own until the flood is dropped.
#pragma once

#include <arpa/inet.h>
#include <gnutls/gnutls.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "client_hellos.h"

namespace remote_test {

// A numeric address and port, IPv4 or IPv6.
inline sockaddr_storage SocketAddress(const std::string& address, std::uint16_t port) {
  sockaddr_storage storage{};
  auto& v4 = reinterpret_cast<sockaddr_in&>(storage);
  auto& v6 = reinterpret_cast<sockaddr_in6&>(storage);
  if (::inet_pton(AF_INET, address.c_str(), &v4.sin_addr) == 1) {
    v4.sin_family = AF_INET;
    v4.sin_port = htons(port);
  } else if (::inet_pton(AF_INET6, address.c_str(), &v6.sin6_addr) == 1) {
    v6.sin6_family = AF_INET6;
    v6.sin6_port = htons(port);
  }
  return storage;
}

inline socklen_t LengthOf(const sockaddr_storage& address) {
  return address.ss_family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6);
}

// A connection from `from` to `to`, begun without waiting; -1 when it could
// not even be begun.
inline int ConnectionFrom(const sockaddr_storage& from, const sockaddr_storage& to, bool wait = false) {
  const int fd = ::socket(from.ss_family, SOCK_STREAM | SOCK_CLOEXEC | (wait ? 0 : SOCK_NONBLOCK), 0);
  if (fd < 0) return -1;
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&from), LengthOf(from)) != 0 ||
      (::connect(fd, reinterpret_cast<const sockaddr*>(&to), LengthOf(to)) != 0 && errno != EINPROGRESS)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

class OriginFlood {
 public:
  // `perOrigin` connections from each origin that each send `hello` and
  // hold.
  OriginFlood(std::vector<sockaddr_storage> origins, const sockaddr_storage& v4Server,
              const sockaddr_storage& v6Server, std::vector<std::uint8_t> hello, int perOrigin)
      : OriginFlood(std::move(origins), v4Server, v6Server, [hello = std::move(hello)] { return hello; }, perOrigin) {}
  // The same, each connection sending the hello `next` gives it.
  OriginFlood(std::vector<sockaddr_storage> origins, const sockaddr_storage& v4Server,
              const sockaddr_storage& v6Server, std::function<std::vector<std::uint8_t>()> next, int perOrigin)
      : origins_(std::move(origins)), v4Server_(v4Server), v6Server_(v6Server), next_(std::move(next)) {
    threads_.emplace_back([this, perOrigin] { HoldHellos(perOrigin); });
  }
  // `threads` threads each going through whole TLS handshakes offering
  // `priority`, from one origin after another.
  OriginFlood(std::vector<sockaddr_storage> origins, const sockaddr_storage& v4Server,
              const sockaddr_storage& v6Server, const char* priority, int threads)
      : origins_(std::move(origins)), v4Server_(v4Server), v6Server_(v6Server) {
    for (int t = 0; t < threads; ++t) {
      threads_.emplace_back([this, priority, t, threads] { Handshakes(priority, t, threads); });
    }
  }
  ~OriginFlood() {
    stopping_ = true;
    for (std::thread& thread : threads_) thread.join();
  }
  // Connections opened so far.
  std::uint64_t opened() const { return opened_; }

 private:
  const sockaddr_storage& ServerFor(const sockaddr_storage& origin) const {
    return origin.ss_family == AF_INET ? v4Server_ : v6Server_;
  }

  void HoldHellos(int perOrigin) {
    struct Held {
      int fd = -1;
      bool sent = false;
      std::vector<std::uint8_t> hello;
    };
    std::vector<Held> held(origins_.size() * static_cast<std::size_t>(perOrigin));
    std::vector<pollfd> watched(held.size());
    while (!stopping_) {
      for (std::size_t i = 0; i < held.size(); ++i) {
        if (held[i].fd < 0) {
          const sockaddr_storage& origin = origins_[i % origins_.size()];
          held[i] = {ConnectionFrom(origin, ServerFor(origin)), false, next_()};
          if (held[i].fd >= 0) ++opened_;
        }
        watched[i] = {held[i].fd, static_cast<short>(held[i].sent ? POLLIN : POLLOUT), 0};
      }
      if (::poll(watched.data(), watched.size(), 10) <= 0) continue;
      for (std::size_t i = 0; i < held.size(); ++i) {
        if (watched[i].revents == 0) continue;
        std::uint8_t answer[4096];
        if (!held[i].sent && (watched[i].revents & POLLOUT) != 0 &&
            ::send(held[i].fd, held[i].hello.data(), held[i].hello.size(), MSG_NOSIGNAL) ==
                static_cast<ssize_t>(held[i].hello.size())) {
          held[i].sent = true;
        } else if (held[i].sent && ::recv(held[i].fd, answer, sizeof answer, MSG_DONTWAIT) > 0) {
          continue;  // answered; still held
        } else {
          ::close(held[i].fd);
          held[i].fd = -1;
        }
      }
    }
    for (const Held& one : held) {
      if (one.fd >= 0) ::close(one.fd);
    }
  }

  void Handshakes(const char* priority, int first, int threads) {
    gnutls_psk_client_credentials_t credentials = nullptr;
    gnutls_psk_allocate_client_credentials(&credentials);
    remote::Secret key = kMadeUpKey;
    gnutls_datum_t datum{key.data(), static_cast<unsigned>(key.size())};
    gnutls_psk_set_client_credentials(credentials, "made-up", &datum, GNUTLS_PSK_KEY_RAW);
    for (std::size_t i = static_cast<std::size_t>(first); !stopping_; i += static_cast<std::size_t>(threads)) {
      const sockaddr_storage& origin = origins_[i % origins_.size()];
      const int fd = ConnectionFrom(origin, ServerFor(origin), true);
      if (fd < 0) continue;
      ++opened_;
      gnutls_session_t session = nullptr;
      gnutls_init(&session, GNUTLS_CLIENT);
      gnutls_priority_set_direct(session, priority, nullptr);
      gnutls_credentials_set(session, GNUTLS_CRD_PSK, credentials);
      gnutls_transport_set_int(session, fd);
      gnutls_handshake_set_timeout(session, 3000);
      int rc = 0;
      do {
        rc = gnutls_handshake(session);
      } while (rc < 0 && gnutls_error_is_fatal(rc) == 0 && !stopping_);
      gnutls_deinit(session);
      ::close(fd);
    }
    gnutls_psk_free_client_credentials(credentials);
  }

  std::vector<sockaddr_storage> origins_;
  sockaddr_storage v4Server_;
  sockaddr_storage v6Server_;
  std::function<std::vector<std::uint8_t>()> next_;
  std::atomic<bool> stopping_{false};
  std::atomic<std::uint64_t> opened_{0};
  std::vector<std::thread> threads_;
};

}  // namespace remote_test
