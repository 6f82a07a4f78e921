#include "server/device_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <chrono>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "kernel/file_lock.h"
#include "peer_origin.h"
#include "refusal_log.h"
#include "remote/greeting.h"
#include "remote/secret.h"
#include "remote/secure_channel.h"
#include "session.h"

namespace server {

namespace {

using Clock = std::chrono::steady_clock;

// Authenticated connections served at once, and from any one origin (an
// address, a local user, an IPv6 /64).
constexpr std::size_t kMostSessions = 32;
constexpr std::size_t kSessionsPerOrigin = 8;
// Connections still in their handshake, at once and from any one origin:
// a separate, smaller stage, so that peers without the key, however many,
// never take a session's place, and one origin cannot fill even this.
constexpr std::size_t kMostHandshakes = 128;
constexpr std::size_t kHandshakesPerOrigin = 8;
// A request, or its reply, that takes longer ends the connection.
constexpr std::chrono::milliseconds kExchangeTime = std::chrono::seconds(30);
// A TLS record header: type, version (2 bytes), length (2 bytes).
constexpr std::size_t kRecordHeaderBytes = 5;
constexpr std::uint8_t kHandshakeRecord = 22;
constexpr std::size_t kLongestRecord = 16384 + 256;

// Counts of places taken, in all and per origin.
class Places {
 public:
  Places(std::size_t most, std::size_t perOrigin) : most_(most), perOrigin_(perOrigin) {}
  // Why `origin` cannot take one now, if it cannot; `mine` says whether the
  // origin's own share is what is full.
  std::optional<std::string> Full(const std::string& origin, bool* mine = nullptr) const {
    const auto found = taken_.find(origin);
    if (found != taken_.end() && found->second >= perOrigin_) {
      if (mine) *mine = true;
      return std::to_string(perOrigin_) + " from one " + OriginKind(origin);
    }
    if (mine) *mine = false;
    if (total_ >= most_) return std::to_string(most_) + " at once";
    return std::nullopt;
  }
  // Takes one for `origin`; the reason it cannot otherwise.
  std::optional<std::string> Take(const std::string& origin) {
    if (auto full = Full(origin)) return full;
    ++taken_[origin];
    ++total_;
    return std::nullopt;
  }
  void Give(const std::string& origin) {
    --total_;
    if (const auto found = taken_.find(origin); found != taken_.end() && --found->second == 0) taken_.erase(found);
  }

 private:
  static std::string OriginKind(const std::string& origin) {
    if (origin.starts_with("local user ")) return "local user";
    return origin.ends_with("/64") ? "IPv6 /64" : "address";
  }

  std::size_t most_;
  std::size_t perOrigin_;
  std::size_t total_ = 0;
  std::map<std::string, std::size_t> taken_;
};

int Listen(const std::string& address, std::uint16_t port, std::uint16_t* bound, std::string* error) {
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICHOST | AI_PASSIVE;
  addrinfo* found = nullptr;
  if (const int rc = ::getaddrinfo(address.c_str(), std::to_string(port).c_str(), &hints, &found); rc != 0) {
    *error = "cannot listen on " + address + ": " + gai_strerror(rc);
    return -1;
  }
  const int fd = ::socket(found->ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int one = 1;
  const bool ok = fd >= 0 && ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) == 0 &&
                  ::bind(fd, found->ai_addr, found->ai_addrlen) == 0 && ::listen(fd, SOMAXCONN) == 0;
  ::freeaddrinfo(found);
  if (!ok) {
    *error = "cannot listen on " + address + ":" + std::to_string(port) + ": " + std::strerror(errno);
    if (fd >= 0) ::close(fd);
    return -1;
  }
  sockaddr_storage local{};
  socklen_t length = sizeof local;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length);
  *bound = ntohs(local.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&local)->sin6_port
                                             : reinterpret_cast<sockaddr_in*>(&local)->sin_port);
  return fd;
}

// How much of its first TLS record (a ClientHello) the peer has sent.
enum class Opening { kIncomplete, kComplete, kNotTls, kClosed };

Opening OpeningOf(int fd, std::size_t* recordBytes) {
  std::array<std::uint8_t, kRecordHeaderBytes> header{};
  const ssize_t got = ::recv(fd, header.data(), header.size(), MSG_PEEK | MSG_DONTWAIT);
  if (got == 0) return Opening::kClosed;
  if (got < 0) {
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? Opening::kIncomplete : Opening::kClosed;
  }
  if (header[0] != kHandshakeRecord) return Opening::kNotTls;
  if (static_cast<std::size_t>(got) < header.size()) return Opening::kIncomplete;
  *recordBytes = kRecordHeaderBytes + (std::size_t{header[3]} << 8 | header[4]);
  if (*recordBytes > kLongestRecord) return Opening::kNotTls;
  int waiting = 0;
  if (::ioctl(fd, FIONREAD, &waiting) != 0) return Opening::kClosed;
  return static_cast<std::size_t>(waiting) >= *recordBytes ? Opening::kComplete : Opening::kIncomplete;
}

struct Served {
  PeerOrigin origin;
  int fd = -1;
  Clock::time_point accepted;
  // Under the server's lock: its whole ClientHello came, so it keeps its
  // place; it lost its place to a newer connection; its socket is closed
  // or handed to the handshake (no longer looked at by others).
  bool heard = false;
  bool evicted = false;
  bool released = false;
  std::shared_ptr<Session> session;  // null until the handshake succeeded
  std::mutex lock;
  bool done = false;
  std::thread thread;
};

}  // namespace

struct DeviceServer::State {
  remote::Secret secret{};
  std::chrono::milliseconds idle{};
  std::vector<int> listeners;
  int wake[2] = {-1, -1};
  std::uint16_t port = 0;
  std::thread acceptor;
  std::mutex lock;
  std::atomic<bool> stopping{false};
  std::list<std::unique_ptr<Served>> served;
  Places handshakes{kMostHandshakes, kHandshakesPerOrigin};
  Places sessions{kMostSessions, kSessionsPerOrigin};
  RefusalLog refusals;

  ~State() {
    for (const int fd : listeners) ::close(fd);
    for (const int fd : wake) {
      if (fd >= 0) ::close(fd);
    }
  }

  void Note(const Served& entry, const char* verb, const std::string& reason) {
    refusals.Note(entry.origin.key, entry.origin.shown, verb, reason);
  }

  void Accept() {
    std::vector<pollfd> watched;
    for (const int fd : listeners) watched.push_back({fd, POLLIN, 0});
    watched.push_back({wake[0], POLLIN, 0});
    for (;;) {
      if (::poll(watched.data(), watched.size(), -1) < 0 && errno != EINTR) return;
      if (watched.back().revents != 0) return;
      Reap();
      for (std::size_t i = 0; i + 1 < watched.size(); ++i) {
        if ((watched[i].revents & POLLIN) == 0) continue;
        sockaddr_storage peer{};
        socklen_t length = sizeof peer;
        const int client = ::accept4(watched[i].fd, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
        if (client < 0) continue;
        sockaddr_storage local{};
        length = sizeof local;
        ::getsockname(client, reinterpret_cast<sockaddr*>(&local), &length);
        auto entry = std::make_unique<Served>();
        entry->origin = OriginOf(peer, local);
        entry->fd = client;
        entry->accepted = Clock::now();
        const std::lock_guard guard(lock);
        if (stopping) {
          ::close(client);
          continue;
        }
        if (const auto full = TakeHandshakePlace(entry->origin.key)) {
          ::close(client);
          Note(*entry, "refused", "too many connections in their handshake (" + *full + "), none of them silent");
          continue;
        }
        Served* raw = entry.get();
        served.push_back(std::move(entry));
        raw->thread = std::thread([this, raw] { Serve(*raw); });
      }
    }
  }

  // A place in the handshake stage for `origin`: when the stage is full, a
  // connection that has sent nothing (not its whole ClientHello) gives its
  // place up, the one silent longest of that origin, or of all when the
  // whole stage is full. Only when every place is held by a connection that
  // spoke is the newcomer refused. Under the lock.
  std::optional<std::string> TakeHandshakePlace(const std::string& origin) {
    bool mine = false;
    const std::optional<std::string> full = handshakes.Full(origin, &mine);
    if (!full) return handshakes.Take(origin);
    Served* silent = nullptr;
    for (const auto& entry : served) {
      if (entry->heard || entry->evicted || entry->released || (mine && entry->origin.key != origin)) continue;
      std::size_t recordBytes = 0;
      if (OpeningOf(entry->fd, &recordBytes) != Opening::kIncomplete) continue;
      if (!silent || entry->accepted < silent->accepted) silent = entry.get();
    }
    if (!silent) return full;
    silent->evicted = true;
    handshakes.Give(silent->origin.key);
    ::shutdown(silent->fd, SHUT_RDWR);  // its thread notices and ends
    Note(*silent, "dropped",
         "it had sent nothing when the handshake stage was full (" + *full + "), and its place went to a newer "
         "connection");
    return handshakes.Take(origin);
  }

  // Waits, within the handshake's time, for the peer's whole first record;
  // the reason it is not served otherwise.
  std::optional<std::pair<const char*, std::string>> AwaitClientHello(Served& entry, Clock::time_point deadline) {
    std::size_t recordBytes = kRecordHeaderBytes;
    for (;;) {
      // The socket wakes the wait only once that much has come.
      const int lowest = static_cast<int>(recordBytes);
      ::setsockopt(entry.fd, SOL_SOCKET, SO_RCVLOWAT, &lowest, sizeof lowest);
      pollfd one{.fd = entry.fd, .events = POLLIN, .revents = 0};
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
      const int rc = left > 0 ? ::poll(&one, 1, static_cast<int>(left)) : 0;
      if (rc < 0 && errno == EINTR) continue;
      const std::lock_guard guard(lock);
      if (entry.evicted) return std::pair{"", std::string()};  // already said
      const Opening opening = OpeningOf(entry.fd, &recordBytes);
      if (opening == Opening::kComplete) {
        const int one = 1;
        ::setsockopt(entry.fd, SOL_SOCKET, SO_RCVLOWAT, &one, sizeof one);
        entry.heard = true;
        return std::nullopt;
      }
      if (opening == Opening::kClosed) {
        entry.released = true;
        return std::pair{"lost", std::string("the peer closed it before its ClientHello had come")};
      }
      if (opening == Opening::kNotTls) {
        entry.released = true;
        return std::pair{"refused", std::string("it does not begin with a TLS ClientHello")};
      }
      if (rc == 0 && Clock::now() >= deadline) {
        entry.released = true;
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(remote::kServerHandshakeTime).count();
        return std::pair{"dropped", "its ClientHello had not come within " + std::to_string(seconds) + " s"};
      }
    }
  }

  void Serve(Served& entry) {
    const Clock::time_point deadline = entry.accepted + remote::kServerHandshakeTime;
    std::unique_ptr<remote::SecureChannel> channel;
    std::string error;
    if (const auto unserved = AwaitClientHello(entry, deadline)) {
      ::close(entry.fd);
      if (*unserved->first != '\0') Note(entry, unserved->first, unserved->second);
    } else {
      // The handshake is the authentication: a peer without the secret ends
      // here, within the handshake's short deadline.
      const auto left = std::max(std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()),
                                 std::chrono::milliseconds(1));
      channel = remote::SecureChannel::Accept(entry.fd, secret, &error, left);
      if (!channel) Note(entry, error == remote::kWrongKey ? "refused" : "lost", error);
    }
    std::optional<std::string> full;
    {
      const std::lock_guard guard(lock);
      if (!entry.evicted) handshakes.Give(entry.origin.key);
      entry.released = true;
      if (channel) full = sessions.Take(entry.origin.key);
    }
    if (channel && full) {
      // The client has the key: it is told why it is not served.
      Note(entry, "refused", "too many sessions (" + *full + "); the client was told the server is busy");
      try {
        channel->SetDeadline(Clock::now() + kExchangeTime);
        remote::SendGreeting(*channel, remote::Greeting::kBusy, "no more than " + *full);
      } catch (const remote::ChannelClosed&) {
      }
    } else if (channel) {
      ServeSession(entry, std::move(channel));
      const std::lock_guard guard(lock);
      sessions.Give(entry.origin.key);
    }
    const std::lock_guard guard(entry.lock);
    entry.session.reset();
    entry.done = true;
  }

  void ServeSession(Served& entry, std::unique_ptr<remote::SecureChannel> channel) {
    channel->KeepAlive();
    try {
      channel->SetDeadline(std::chrono::steady_clock::now() + kExchangeTime);
      remote::SendGreeting(*channel, remote::Greeting::kServed);
      channel->SetDeadline(std::nullopt);
    } catch (const remote::ChannelClosed&) {
      return;
    }
    auto session = std::make_shared<Session>(std::move(channel));
    {
      const std::lock_guard guard(entry.lock);
      entry.session = session;
    }
    // Stop() sets the flag before it stops the sessions it finds.
    if (!stopping) session->Run(idle, kExchangeTime);
  }

  // Joins the connections that have ended.
  void Reap() {
    const std::lock_guard guard(lock);
    for (auto it = served.begin(); it != served.end();) {
      bool done = false;
      {
        const std::lock_guard one((*it)->lock);
        done = (*it)->done;
      }
      if (done) {
        (*it)->thread.join();
        it = served.erase(it);
      } else {
        ++it;
      }
    }
  }

  void Stop() {
    stopping = true;
    if (wake[1] >= 0) {
      const char byte = 0;
      [[maybe_unused]] const ssize_t n = ::write(wake[1], &byte, 1);
    }
    if (acceptor.joinable()) acceptor.join();
    {
      // Connections still awaiting their ClientHello end now.
      const std::lock_guard guard(lock);
      for (const auto& entry : served) {
        if (entry->heard || entry->evicted || entry->released) continue;
        entry->evicted = true;
        ::shutdown(entry->fd, SHUT_RDWR);
      }
    }
    for (const auto& entry : served) {
      const std::lock_guard one(entry->lock);
      if (entry->session) entry->session->Stop();
    }
    for (const auto& entry : served) entry->thread.join();
    served.clear();
  }
};

DeviceServer::DeviceServer(std::unique_ptr<State> state) : state_(std::move(state)) {}

DeviceServer::~DeviceServer() { state_->Stop(); }

std::uint16_t DeviceServer::port() const { return state_->port; }

std::unique_ptr<DeviceServer> DeviceServer::Start(const remote::ServerSettings& settings, std::string* error) {
  if (!settings.error.empty()) {
    *error = settings.error;
    return nullptr;
  }
  remote::SecretResult secret = remote::ReadOrCreateSecret(settings.secretFile);
  if (!secret.secret) {
    *error = secret.error;
    return nullptr;
  }
  // Without a runtime folder every open a client makes here fails: said at
  // start, not first to a client.
  if (const kernel::PrivateFolder runtime = kernel::RuntimeFolder(); !runtime.usable()) {
    std::fprintf(stderr, "quendo: no client can open a device of this computer: %s\n", runtime.why().c_str());
  }
  auto state = std::make_unique<State>();
  state->secret = *secret.secret;
  state->idle = std::chrono::seconds(settings.idleSeconds);
  // The library's own report of each failure goes to the client instead.
  vyxSetDefaultErrorHandler(nullptr);
  for (const std::string& address : settings.addresses) {
    std::uint16_t bound = 0;
    const int fd = Listen(address, settings.port, &bound, error);
    if (fd < 0) return nullptr;
    state->listeners.push_back(fd);
    state->port = bound;
  }
  if (::pipe2(state->wake, O_CLOEXEC) != 0) {
    *error = "no pipe for stopping";
    return nullptr;
  }
  State* raw = state.get();
  state->acceptor = std::thread([raw] { raw->Accept(); });
  return std::unique_ptr<DeviceServer>(new DeviceServer(std::move(state)));
}

}  // namespace server
