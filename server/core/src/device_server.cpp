#include "server/device_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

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

#include "refusal_log.h"
#include "remote/greeting.h"
#include "remote/secret.h"
#include "remote/secure_channel.h"
#include "session.h"

namespace server {

namespace {

// Authenticated connections served at once, and from any one address.
constexpr std::size_t kMostSessions = 32;
constexpr std::size_t kSessionsPerAddress = 8;
// Connections still in their handshake, at once and from any one address:
// a separate, smaller stage, so that peers without the key, however many,
// never take a session's place, and one address cannot fill even this.
constexpr std::size_t kMostHandshakes = 128;
constexpr std::size_t kHandshakesPerAddress = 8;
// A request, or its reply, that takes longer ends the connection.
constexpr std::chrono::milliseconds kExchangeTime = std::chrono::seconds(30);

// The peer's address as text, without its port.
std::string PeerAddress(const sockaddr_storage& peer) {
  char text[INET6_ADDRSTRLEN] = "?";
  if (peer.ss_family == AF_INET) {
    ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(peer).sin_addr, text, sizeof text);
  } else if (peer.ss_family == AF_INET6) {
    ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(peer).sin6_addr, text, sizeof text);
  }
  return text;
}

// Counts of places taken, in all and per address.
class Places {
 public:
  Places(std::size_t most, std::size_t perAddress) : most_(most), perAddress_(perAddress) {}
  // Takes one for `address`; the reason it cannot otherwise.
  std::optional<std::string> Take(const std::string& address) {
    if (total_ >= most_) return std::to_string(most_) + " at once";
    std::size_t& mine = taken_[address];
    if (mine >= perAddress_) return std::to_string(perAddress_) + " from one address";
    ++mine;
    ++total_;
    return std::nullopt;
  }
  void Give(const std::string& address) {
    --total_;
    if (const auto found = taken_.find(address); found != taken_.end() && --found->second == 0) taken_.erase(found);
  }

 private:
  std::size_t most_;
  std::size_t perAddress_;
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

struct Served {
  std::string address;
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
  Places handshakes{kMostHandshakes, kHandshakesPerAddress};
  Places sessions{kMostSessions, kSessionsPerAddress};
  RefusalLog refusals;

  ~State() {
    for (const int fd : listeners) ::close(fd);
    for (const int fd : wake) {
      if (fd >= 0) ::close(fd);
    }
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
        std::string address = PeerAddress(peer);
        const std::lock_guard guard(lock);
        if (stopping) {
          ::close(client);
          continue;
        }
        if (const auto full = handshakes.Take(address)) {
          ::close(client);
          refusals.Refused(address, "too many connections in their handshake (" + *full + ")");
          continue;
        }
        auto entry = std::make_unique<Served>();
        entry->address = std::move(address);
        Served* raw = entry.get();
        served.push_back(std::move(entry));
        raw->thread = std::thread([this, raw, client] { Serve(*raw, client); });
      }
    }
  }

  void Serve(Served& entry, int client) {
    std::string error;
    // The handshake is the authentication: a peer without the secret ends
    // here, within the handshake's short deadline.
    std::unique_ptr<remote::SecureChannel> channel = remote::SecureChannel::Accept(client, secret, &error);
    std::optional<std::string> full;
    {
      const std::lock_guard guard(lock);
      handshakes.Give(entry.address);
      if (channel) full = sessions.Take(entry.address);
    }
    if (!channel) {
      refusals.Refused(entry.address, error);
    } else if (full) {
      // The client has the key: it is told why it is not served.
      refusals.Refused(entry.address, "too many sessions (" + *full + ")");
      try {
        channel->SetDeadline(std::chrono::steady_clock::now() + kExchangeTime);
        remote::SendGreeting(*channel, remote::Greeting::kBusy, "no more than " + *full);
      } catch (const remote::ChannelClosed&) {
      }
    } else {
      ServeSession(entry, std::move(channel));
      const std::lock_guard guard(lock);
      sessions.Give(entry.address);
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
  remote::SecretResult secret = remote::ReadOrCreateSecret(settings.secretFile);
  if (!secret.secret) {
    *error = secret.error;
    return nullptr;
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
