#include "server/device_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <time.h>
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
#include <unordered_map>
#include <vector>

#include "client_hello.h"
#include "rate_budget.h"
#include "kernel/file_lock.h"
#include "lasting_threads.h"
#include "peer_origin.h"
#include "refusal_log.h"
#include "seen_binders.h"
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
// never take a session's place. An origin's share binds only once the stage
// is full (a program with many remote devices, or every user behind one
// NAT, opens many at once): then its places beyond the share are the first
// a newcomer of another origin takes.
constexpr std::size_t kMostHandshakes = 128;
constexpr std::size_t kHandshakesPerOrigin = 8;
// Connections past their whole ClientHello that one origin's newcomers may
// evict each second, after a burst of its share: each cost the server a
// handshake begun, which an origin reopening them as fast as they are
// evicted would make it redo without end. A client of an origin that is not
// flooding finds the burst whole.
constexpr std::size_t kEvictionsPerSecond = 50;
// And by all origins together: newcomers from however many origins, each
// within its own budget, cannot make the server redo more than this. Those
// of origins holding no place have a budget of their own, as large: origins
// that hold places and take them from each other, however fast, cannot
// spend the one a client of an origin that is not flooding needs.
constexpr std::size_t kEvictionsBurstInAll = 32;
constexpr std::size_t kEvictionsPerSecondInAll = 100;
// Whole ClientHellos that cannot prove the key by themselves (TLS 1.2 ones)
// waiting for their handshake to begin, at once: the rest of the stage is
// kept for newcomers, so that however many such hellos come, a client whose
// TLS 1.3 hello proves the key finds a place it can take.
constexpr std::size_t kMostWaiting = kMostHandshakes / 2;
// Handshakes begun that have not proven the key (TLS 1.2 ones), at once,
// and the CPU they may use: over TLS 1.2 the key is proven only after the
// key exchange, so a keyless peer makes the server do that work (the
// 2048-bit group's costs the most), and what the server spent on the last
// ones holds the next back.
constexpr std::size_t kMostUnprovenAtOnce = 32;
constexpr std::size_t kUnprovenCpuBurstMs = 50;
constexpr std::size_t kUnprovenCpuMsPerSecond = 250;
// Handshakes begun (each whole ClientHello costs the server TLS work, and
// a peer need not hold the key to send one): from one origin a burst of
// its share of the stage, then a steady rate, and a bound on them all, so
// that peers from however many origins, keyed or not, cannot hold the
// server busier than that. Whole ClientHellos beyond wait in the stage,
// those of the origin that began one longest ago first: a client of an
// origin that is not flooding is served next.
constexpr std::size_t kHandshakesBegunPerOrigin = 20;
constexpr std::size_t kHandshakesBegunBurst = 32;
constexpr std::size_t kHandshakesBegunPerSecond = 200;
// A connection proves the key (ends its handshake) within this of its
// handshake's beginning, or gives its place up: two round trips. Shared
// with the client, whose greeting's silence outlasts it.
constexpr std::chrono::milliseconds kProofTime = remote::kServerProofTime;
// Till its handshake begins, a whole ClientHello waits its turn this long
// after it connected: the most TLS 1.2 ones that wait at once, each with the
// costliest key exchange, begin within a quarter of a core in half of it.
// Shared with the client, whose handshake's silence outlasts it.
constexpr std::chrono::milliseconds kTurnTime = remote::kServerTurnTime;
// How long the binders of hellos that proved the key are kept, so that one
// sent again is refused at once: a recorded hello costs the server one key
// exchange in this time at most. It buys no place: a place is kept only by
// a handshake that ended with the client's Finished.
constexpr std::chrono::seconds kBindersKept{60};
// How often, at most, the acceptor looks whether a waiting ClientHello's
// handshake may begin.
constexpr std::chrono::milliseconds kBeginLook{5};
// A request, or its reply, that takes longer ends the connection.
constexpr std::chrono::milliseconds kExchangeTime = std::chrono::seconds(30);
// A handshake whose server flight has gone out keeps its place this long
// after, for the client's answer: one round trip, and its thread's turn on
// a busy host. Short, so that keyed hellos sent and left hold few places
// (handshakes begin at most kHandshakesBegunPerSecond a second).
constexpr std::chrono::milliseconds kFlightAnswerTime{250};
// How long a client just connected may take to send its whole ClientHello
// before a newcomer of its own origin may take its place.
constexpr std::chrono::milliseconds kHelloGrace{500};
// Why a client whose handshake was evicted just as it ended is not served.
constexpr const char* kTakenAsItEnded = "its place in the handshake stage went to a newcomer as its handshake ended";

// Counts of places taken, in all and per origin.
class Places {
 public:
  // `sharedOnlyWhenFull`: an origin may take more than its share while
  // places are left.
  Places(std::size_t most, std::size_t perOrigin, bool sharedOnlyWhenFull = false)
      : most_(most), perOrigin_(perOrigin), sharedOnlyWhenFull_(sharedOnlyWhenFull) {}
  // Why `origin` cannot take one now, if it cannot; `mine` says whether the
  // origin's own share is what is full.
  std::optional<std::string> Full(const PeerOrigin& origin, bool* mine = nullptr) const {
    const auto found = taken_.find(origin.key);
    if (found != taken_.end() && found->second >= perOrigin_ && (!sharedOnlyWhenFull_ || total_ >= most_)) {
      if (mine) *mine = true;
      return std::to_string(perOrigin_) + " from one " + origin.kind;
    }
    if (mine) *mine = false;
    if (total_ >= most_) return std::to_string(most_) + " at once";
    return std::nullopt;
  }
  // Takes one for `origin`; the reason it cannot otherwise.
  std::optional<std::string> Take(const PeerOrigin& origin) {
    if (auto full = Full(origin)) return full;
    ++taken_[origin.key];
    ++total_;
    return std::nullopt;
  }
  void Give(const PeerOrigin& origin) {
    --total_;
    if (const auto found = taken_.find(origin.key); found != taken_.end() && --found->second == 0) {
      taken_.erase(found);
    }
  }
  // The places `origin` holds, and the most any origin holds.
  std::size_t Held(const std::string& origin) const {
    const auto found = taken_.find(origin);
    return found == taken_.end() ? 0 : found->second;
  }
  bool AllTaken() const { return total_ >= most_; }
  std::size_t Most() const {
    std::size_t most = 0;
    for (const auto& [origin, count] : taken_) most = std::max(most, count);
    return most;
  }

 private:

  std::size_t most_;
  std::size_t perOrigin_;
  bool sharedOnlyWhenFull_;
  std::size_t total_ = 0;
  std::map<std::string, std::size_t> taken_;
};

// A listening socket on address:port; an IPv6 one `v6Only` (when IPv4
// addresses are listed too, "::" must leave them to their own listeners).
int Listen(const std::string& address, std::uint16_t port, bool v6Only, std::uint16_t* bound, std::string* error) {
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
                  (found->ai_family != AF_INET6 || !v6Only ||
                   ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof one) == 0) &&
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

// Whether the peer has shut its side: such a connection can never finish
// its handshake.
bool PeerEnded(int fd) {
  pollfd one{.fd = fd, .events = POLLRDHUP, .revents = 0};
  return ::poll(&one, 1, 0) == 1 && (one.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

// The CPU time the calling thread has used, in milliseconds.
double ThreadCpuMs() {
  timespec used{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &used);
  return static_cast<double>(used.tv_sec) * 1e3 + static_cast<double>(used.tv_nsec) / 1e6;
}

// The reason a connection whose peer ended before its handshake is not served.
constexpr const char* kEndedEarly = "the peer closed it before its ClientHello had come";
constexpr const char* kEndedWaiting = "the peer closed it while its handshake waited to begin";
// The key of the bound on all handshakes begun.
const std::string kAllOrigins;
// The key of the fair-share evictions of newcomers whose origin holds none.
const std::string kOriginsHoldingNone = "none held";

struct Served {
  PeerOrigin origin;
  int fd = -1;
  Clock::time_point accepted;
  // When its whole ClientHello came; set by the acceptor before anyone else
  // looks.
  std::optional<Clock::time_point> wholeAt;
  // Under the server's lock: its whole ClientHello came, so it has a thread
  // and keeps its place (unless the server asked for another one, which has
  // not come); it lost its place to a newer connection; its socket is
  // closed (no longer looked at by others). Until it is heard, the acceptor
  // alone looks at its socket.
  bool heard = false;
  // Told by the handshake without the lock: a stale answer only passes
  // over, or takes, a place a moment early or late.
  std::atomic<bool> helloAwaited{false};
  // When the server's flight went out (ticks of Clock; 0: not yet), told by
  // the handshake without the lock.
  std::atomic<Clock::rep> flightSentAt{0};
  bool evicted = false;
  bool released = false;
  // Its TLS 1.3 ClientHello proved the key (by its binder): its handshake
  // begins before those that have not, and until then it keeps its place.
  // Set by the acceptor when its whole ClientHello came.
  bool proven = false;
  // Tells the acceptor's news of this socket from news of an earlier one
  // that had the same number.
  std::uint32_t serial = 0;
  std::shared_ptr<Session> session;  // null until the handshake succeeded
  std::mutex lock;
  bool done = false;
};

}  // namespace

struct DeviceServer::State {
  remote::Secret secret{};
  std::chrono::milliseconds idle{};
  std::vector<int> listeners;
  int wake[2] = {-1, -1};
  // What the acceptor waits on: the listeners, the wake pipe and the
  // connections whose ClientHello has not come whole, which have no thread
  // yet: a flood of such connections costs no thread a wake-up.
  int poller = -1;
  std::unordered_map<int, Served*> unheard;  // by socket; the acceptor's alone
  // Of those, the ones whose whole ClientHello came and whose handshake
  // waits for the budget, oldest first; the acceptor's alone.
  std::vector<Served*> waiting;
  std::uint32_t serials = 0;
  std::uint16_t port = 0;
  std::thread acceptor;
  std::mutex lock;
  std::atomic<bool> stopping{false};
  std::list<std::unique_ptr<Served>> served;
  std::atomic<std::size_t> finished{0};  // connections done since the last reaping
  Places handshakes{kMostHandshakes, kHandshakesPerOrigin, true};
  Places sessions{kMostSessions, kSessionsPerOrigin};
  RateBudget evictions{kHandshakesPerOrigin, kEvictionsPerSecond};
  // Under kAllOrigins, and kOriginsHoldingNone.
  RateBudget evictionsInAll{kEvictionsBurstInAll, kEvictionsPerSecondInAll};
  RateBudget begunFrom{kHandshakesPerOrigin, kHandshakesBegunPerOrigin};
  RateBudget begun{kHandshakesBegunBurst, kHandshakesBegunPerSecond};  // under kAllOrigins
  // Under the lock: the handshakes begun that had not proven the key and
  // have not ended, and the milliseconds of CPU such handshakes may spend.
  std::size_t unprovenRunning = 0;
  RateBudget unprovenCpu{kUnprovenCpuBurstMs, kUnprovenCpuMsPerSecond};  // under kAllOrigins
  RefusalLog refusals;
  SeenBinders seenBinders{kBindersKept};  // the acceptor's alone
  // Declared last: its threads end first, before what they use.
  LastingThreads threads;

  ~State() {
    for (const int fd : listeners) ::close(fd);
    if (poller >= 0) ::close(poller);
    for (const int fd : wake) {
      if (fd >= 0) ::close(fd);
    }
  }

  void Note(const Served& entry, const char* verb, const std::string& reason) {
    refusals.Note(entry.origin.key, entry.origin.shown, verb, reason);
  }

  void Accept() {
    for (;;) {
      std::array<epoll_event, 64> events;
      const int count = ::epoll_wait(poller, events.data(), static_cast<int>(events.size()), WaitMs());
      if (count < 0 && errno != EINTR) return;
      Reap();
      for (int i = 0; i < count; ++i) {
        const epoll_event& event = events[static_cast<std::size_t>(i)];
        const int fd = static_cast<int>(event.data.u64 & 0xFFFFFFFF);
        if (fd == wake[0]) return;
        if (std::find(listeners.begin(), listeners.end(), fd) != listeners.end()) {
          AcceptOne(fd);
        } else if (const auto found = unheard.find(fd);
                   found != unheard.end() && found->second->serial == event.data.u64 >> 32) {
          Look(*found->second, (event.events & (EPOLLRDHUP | EPOLLHUP | EPOLLERR)) != 0);
        }
      }
      DropLate();
      BeginWaiting();
    }
  }

  void AcceptOne(int listener) {
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    const int client = ::accept4(listener, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
    if (client < 0) return;
    sockaddr_storage local{};
    length = sizeof local;
    ::getsockname(client, reinterpret_cast<sockaddr*>(&local), &length);
    auto entry = std::make_unique<Served>();
    entry->fd = client;
    entry->accepted = Clock::now();
    // A peer already gone takes no place (and has no owner to ask the
    // kernel of).
    const bool ended = PeerEnded(client);
    entry->origin = OriginOf(peer, local, !ended);
    if (ended) {
      remote::CloseOrderly(client);
      Note(*entry, "lost", kEndedEarly);
      return;
    }
    const std::lock_guard guard(lock);
    if (stopping) {
      remote::CloseOrderly(client);
      return;
    }
    if (const auto refused = TakeHandshakePlace(entry->origin)) {
      remote::CloseOrderly(client);
      Note(*entry, "refused", *refused);
      return;
    }
    entry->serial = ++serials;
    epoll_event watch{.events = EPOLLIN | EPOLLRDHUP,
                      .data = {.u64 = std::uint64_t{entry->serial} << 32 | static_cast<std::uint32_t>(client)}};
    if (::epoll_ctl(poller, EPOLL_CTL_ADD, client, &watch) != 0) {
      handshakes.Give(entry->origin);
      remote::CloseOrderly(client);
      Note(*entry, "refused", std::string("it could not be watched: ") + std::strerror(errno));
      return;
    }
    unheard.emplace(client, entry.get());
    served.push_back(std::move(entry));
  }

  // When a connection whose handshake has not begun gives its place up:
  // the handshake's time after it was accepted, or once its whole
  // ClientHello came, the time it may wait for its turn.
  static Clock::time_point Deadline(const Served& entry) {
    return entry.accepted + (entry.wholeAt ? kTurnTime : remote::kServerHandshakeTime);
  }

  // How long the acceptor may wait: until the first unheard connection's
  // time is up, and while handshakes wait to begin, a short while.
  int WaitMs() const {
    std::optional<Clock::time_point> first;
    for (const auto& [fd, entry] : unheard) first = std::min(first.value_or(Deadline(*entry)), Deadline(*entry));
    if (!waiting.empty()) first = std::min(first.value_or(Clock::time_point::max()), Clock::now() + kBeginLook);
    if (!first) return -1;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*first - Clock::now());
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
  }

  // An unheard connection whose socket has news: the peer ended, or as much
  // has come as was needed to tell more of its ClientHello. A whole one
  // gets a thread for its handshake; the socket wakes the acceptor again
  // only once the next part can have come. The lock is taken only to give
  // a place up or to count one as heard: until then the acceptor alone
  // looks at the connection.
  void Look(Served& entry, bool ended) {
    if (entry.wholeAt) {
      // Waiting for its handshake: only its end is news.
      if (!ended) return;
      const std::lock_guard guard(lock);
      return Release(entry, "lost", kEndedWaiting);
    }
    const HelloSoFar hello = ended ? HelloSoFar{} : PeekHello(entry.fd, &secret);
    if (ended || hello.hello == Hello::kNotTls) {
      const std::lock_guard guard(lock);
      if (ended) return Release(entry, "lost", kEndedEarly);
      return Release(entry, "refused", "it does not begin with a TLS ClientHello");
    }
    if (hello.hello == Hello::kIncomplete) {
      const int lowest = static_cast<int>(hello.needed);
      ::setsockopt(entry.fd, SOL_SOCKET, SO_RCVLOWAT, &lowest, sizeof lowest);
      return;
    }
    const int one = 1;
    ::setsockopt(entry.fd, SOL_SOCKET, SO_RCVLOWAT, &one, sizeof one);
    if (!hello.psk) {
      // It could never prove the key: refused before any work on a key
      // exchange.
      const std::lock_guard guard(lock);
      return Release(entry, "refused", "its ClientHello offers no pre-shared key");
    }
    if (hello.tls13 && !hello.proven) {
      // Its binder proves another key: refused before any key exchange,
      // with the alert a TLS library gives.
      RefuseWrongKey(entry.fd);
      const std::lock_guard guard(lock);
      return Release(entry, "refused", remote::kWrongKey);
    }
    if (hello.proven && seenBinders.SeenBefore(hello.binderTag, Clock::now())) {
      const std::lock_guard guard(lock);
      return Release(entry, "refused", "its ClientHello was sent before (a hello recorded and sent again proves no key)");
    }
    entry.wholeAt = Clock::now();
    entry.proven = hello.proven;
    if (!entry.proven) MakeRoomToWait();
    epoll_event watch{.events = EPOLLRDHUP,
                      .data = {.u64 = std::uint64_t{entry.serial} << 32 | static_cast<std::uint32_t>(entry.fd)}};
    ::epoll_ctl(poller, EPOLL_CTL_MOD, entry.fd, &watch);
    waiting.push_back(&entry);
  }

  // Reads the ClientHello the server has peeked at and tells the peer its
  // binder proves another key (a fatal decrypt_error alert): unread bytes
  // would make closing the socket reset it, and the alert with it.
  static void RefuseWrongKey(int fd) {
    std::array<std::uint8_t, 4096> bytes;
    while (::recv(fd, bytes.data(), bytes.size(), MSG_DONTWAIT) > 0) {
    }
    constexpr std::uint8_t kDecryptError[] = {0x15, 0x03, 0x03, 0x00, 0x02, 0x02, 51};
    [[maybe_unused]] const ssize_t sent = ::send(fd, kDecryptError, sizeof kDecryptError, MSG_NOSIGNAL | MSG_DONTWAIT);
  }

  // Before one more whole ClientHello that has not proven the key waits for
  // its handshake: when kMostWaiting such wait, the oldest gives its place up
  // (it had its turn longest, and cost nothing yet).
  void MakeRoomToWait() {
    const auto unproven = [](const Served* entry) { return !entry->proven; };
    if (static_cast<std::size_t>(std::count_if(waiting.begin(), waiting.end(), unproven)) < kMostWaiting) return;
    Served* const oldest = *std::find_if(waiting.begin(), waiting.end(), unproven);
    const std::lock_guard guard(lock);
    Release(*oldest, "dropped",
            "its handshake had not begun when " + std::to_string(kMostWaiting) +
                " newer ClientHellos that had not proven the key waited too");
  }

  // Begins the handshakes of waiting connections as the budgets allow: those
  // that proved the key first; then, while fewer than kMostUnprovenAtOnce
  // that have not are running and their CPU budget is not spent, others.
  // Of the origins whose own budget has one left, that which holds the
  // fewest places in the stage first (a client among many connections of
  // peers from many origins), then that which began one longest ago, and of
  // its connections the oldest. An origin's budget is for fairness: when no
  // other origin's hello may begin, one that proved the key begins anyway
  // (one user's many clients arriving together), within the bound on all.
  void BeginWaiting() {
    const Clock::time_point now = Clock::now();
    while (!waiting.empty() && begun.Left(kAllOrigins, now)) {
      auto next = waiting.end();
      {
        const std::lock_guard guard(lock);
        // None (long ago) comes before any time.
        const auto rank = [&](const Served* entry) {
          return std::tuple(!entry->proven, handshakes.Held(entry->origin.key), begunFrom.LastSpent(entry->origin.key));
        };
        const bool unprovenMayBegin =
            unprovenRunning < kMostUnprovenAtOnce && unprovenCpu.Left(kAllOrigins, now);
        for (const bool overBudget : {false, true}) {
          for (auto it = waiting.begin(); it != waiting.end(); ++it) {
            const bool mayBegin = overBudget ? (*it)->proven : begunFrom.Left((*it)->origin.key, now) &&
                                                                   ((*it)->proven || unprovenMayBegin);
            if (mayBegin && (next == waiting.end() || rank(*it) < rank(*next))) next = it;
          }
          if (next != waiting.end()) break;
        }
      }
      if (next == waiting.end()) return;
      Served& entry = **next;
      waiting.erase(next);
      begun.Spend(kAllOrigins, now);
      begunFrom.Spend(entry.origin.key, now);
      ::epoll_ctl(poller, EPOLL_CTL_DEL, entry.fd, nullptr);
      unheard.erase(entry.fd);
      {
        const std::lock_guard guard(lock);
        entry.heard = true;
        if (!entry.proven) ++unprovenRunning;
      }
      threads.Run([this, &entry] { Serve(entry); });
    }
  }

  // The unheard connections whose time is up.
  void DropLate() {
    const Clock::time_point now = Clock::now();
    std::vector<Served*> late;
    for (const auto& [fd, entry] : unheard) {
      if (now >= Deadline(*entry)) late.push_back(entry);
    }
    if (late.empty()) return;
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(remote::kServerHandshakeTime).count();
    const std::string silent = "its ClientHello had not come within " + std::to_string(seconds) + " s";
    const std::string waited = "its handshake could not begin within " +
                               std::to_string(std::chrono::duration_cast<std::chrono::seconds>(kTurnTime).count()) +
                               " s of its connection (handshakes begun: " + std::to_string(kHandshakesBegunPerOrigin) +
                               " a second from one origin, " + std::to_string(kHandshakesBegunPerSecond) +
                               " in all; of those not proven by their ClientHello, " +
                               std::to_string(kMostUnprovenAtOnce) + " at once within a quarter of a core)";
    const std::lock_guard guard(lock);
    for (Served* entry : late) Release(*entry, "dropped", entry->wholeAt ? waited : silent);
  }

  // Lets an unheard connection go: its place, its socket and its entry;
  // noted unless `verb` is null. Under the lock.
  void Release(Served& entry, const char* verb, const std::string& reason) {
    unheard.erase(entry.fd);
    std::erase(waiting, &entry);
    handshakes.Give(entry.origin);
    entry.released = true;
    // Which also ends its watch: the peer, refused or dropped before its
    // handshake began, hears it even when a packet is lost on the way.
    remote::CloseOrderly(entry.fd);
    if (verb) Note(entry, verb, reason);
    {
      const std::lock_guard one(entry.lock);
      entry.done = true;
    }
    ++finished;
  }

  // A place in the handshake stage for `origin`, or why the newcomer is
  // refused: when the stage is full, a connection whose peer has ended
  // gives its place up, or else one that has not sent its whole ClientHello
  // (or not the one asked for again), the one waiting longest; of that
  // origin when its own share is what is full, else of that origin or of
  // one holding more places than it. Failing those,
  // when the whole stage is full and the newcomer's origin holds fewer
  // places than another, the oldest connection of an origin holding the
  // most gives its place up, whether its ClientHello proved the key or its
  // handshake has begun: only a handshake ended with the client's Finished
  // keeps a place, so that keyed hellos sent and left, or recorded ones
  // sent again, hold none against others; but for the round trip after the
  // server's flight, which one awaiting its client's answer keeps (its
  // client may count its handshake as ended). A fair share between origins:
  // however many origins send whole ClientHellos and hold, one more origin
  // still gets in. Evicting one that had sent a whole ClientHello spends the
  // origin's eviction budget; while that is spent, or no place can be
  // taken, the newcomer is refused. Under the lock.
  std::optional<std::string> TakeHandshakePlace(const PeerOrigin& origin) {
    bool mine = false;
    const std::optional<std::string> full = handshakes.Full(origin, &mine);
    if (!full) {
      handshakes.Take(origin);
      return std::nullopt;
    }
    const std::string tooMany = "too many connections in their handshake (" + *full + ")";
    if (!evictions.Left(origin.key)) {
      return tooMany + ", and newcomers from there were evicting others too fast (more than " +
             std::to_string(kEvictionsPerSecond) + " a second)";
    }
    // The candidates, oldest first (as accepted), and which of them ended:
    // one look at all their sockets at once.
    std::vector<Served*> candidates;
    std::vector<pollfd> watched;
    const std::size_t held = handshakes.Held(origin.key);
    // The whole stage full and the newcomer's origin holding the most: a
    // connection of that origin accepted just now keeps its place, since
    // taking it would only swap one of the origin's clients for another and
    // cut it with no word; the newcomer is refused instead. One silent for
    // longer than a client takes to send its hello is still taken.
    const bool keepOwn = handshakes.AllTaken() && held >= handshakes.Most();
    const Clock::time_point justNow = Clock::now() - kHelloGrace;
    const Clock::time_point now = Clock::now();
    for (const auto& entry : served) {
      if (entry->evicted || entry->released || AwaitsAnswer(*entry, now)) continue;
      // Another origin's only when it holds more places than the
      // newcomer's: a connection just accepted, its ClientHello not yet
      // read, is not a flooding origin's to take.
      if (entry->origin.key != origin.key && (mine || handshakes.Held(entry->origin.key) <= held)) continue;
      candidates.push_back(entry.get());
      watched.push_back({entry->fd, POLLRDHUP, 0});
    }
    ::poll(watched.data(), watched.size(), 0);
    Served* ended = nullptr;
    Served* silent = nullptr;
    for (std::size_t i = 0; i < candidates.size() && !ended; ++i) {
      if ((watched[i].revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0) {
        ended = candidates[i];
      } else if (!silent &&
                 !(keepOwn && candidates[i]->origin.key == origin.key && candidates[i]->accepted > justNow) &&
                 Silent(*candidates[i])) {
        silent = candidates[i];
      }
    }
    Served* const fairShare =
        ended || silent || mine || !evictionsInAll.Left(held == 0 ? kOriginsHoldingNone : kAllOrigins)
            ? nullptr
            : OldestOfTheFullest(origin);
    Served* evicted = ended ? ended : silent ? silent : fairShare;
    if (!evicted) return tooMany + (keepOwn ? ", most of them from there" : ", each past its whole ClientHello");
    if (evicted != ended && evicted->wholeAt) evictions.Spend(origin.key);
    if (evicted == fairShare) evictionsInAll.Spend(held == 0 ? kOriginsHoldingNone : kAllOrigins);
    const std::string reason =
        ended      ? std::string(kEndedEarly)
        : fairShare ? "its handshake had not ended when the handshake stage was full (" + *full +
                          "), and its place went to a newcomer from an origin holding fewer places than its own"
                    : "it had not sent its whole ClientHello when the handshake stage was full (" + *full +
                          "), and its place went to a newer connection";
    const char* verb = ended ? "lost" : "dropped";
    if (!evicted->heard) {
      Release(*evicted, verb, reason);
    } else {
      evicted->evicted = true;
      handshakes.Give(evicted->origin);
      // Its thread notices, reading, and ends; the sending side stays open
      // so that a handshake that ended just now can still tell its client
      // the server is busy instead of cutting it with no word.
      ::shutdown(evicted->fd, SHUT_RD);
      Note(*evicted, verb, reason);
    }
    handshakes.Take(origin);
    return std::nullopt;
  }

  // Whether a connection has sent nothing the server can answer: not its
  // whole ClientHello, or not the one a HelloRetryRequest asked for.
  static bool Silent(const Served& entry) {
    if (entry.heard) return entry.helloAwaited;
    // Peeked only while the bytes are still the server's to read.
    return !entry.wholeAt && PeekHello(entry.fd).hello == Hello::kIncomplete;
  }

  // Whether a begun handshake's server flight went out within
  // kFlightAnswerTime: over TLS 1.3 its client may already hold its channel
  // as ended, so it keeps its place for the answer.
  static bool AwaitsAnswer(const Served& entry, Clock::time_point now) {
    const Clock::rep sent = entry.flightSentAt;
    return entry.heard && sent != 0 && now < Clock::time_point(Clock::duration(sent)) + kFlightAnswerTime;
  }

  // The oldest connection in the stage of an origin that holds the most
  // places, when that is more than `newcomer`'s origin holds, but for one
  // awaiting its client's answer. Under the lock.
  Served* OldestOfTheFullest(const PeerOrigin& newcomer) {
    const std::size_t most = handshakes.Most();
    if (handshakes.Held(newcomer.key) >= most) return nullptr;
    const Clock::time_point now = Clock::now();
    for (const auto& entry : served) {
      if (!entry->evicted && !entry->released && handshakes.Held(entry->origin.key) == most &&
          !AwaitsAnswer(*entry, now)) {
        return entry.get();
      }
    }
    return nullptr;
  }

  // The handshake of a connection whose whole ClientHello came.
  void Serve(Served& entry) {
    const Clock::time_point deadline = Clock::now() + kProofTime;
    std::unique_ptr<remote::SecureChannel> channel;
    std::string error;
    // The handshake is the authentication: a peer without the secret ends
    // here, within the handshake's short deadline.
    const auto left = std::max(std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()),
                               std::chrono::milliseconds(1));
    // The handshake has a socket of its own, which it closes when it
    // fails: the stage may look at this one until it is released.
    const int socket = ::fcntl(entry.fd, F_DUPFD_CLOEXEC, 0);
    const double cpuBefore = ThreadCpuMs();
    if (socket >= 0) {
      channel = remote::SecureChannel::Accept(
          socket, secret, &error, left, [&entry](bool awaited) { entry.helloAwaited = awaited; },
          [&entry] { entry.flightSentAt = Clock::now().time_since_epoch().count(); });
    } else {
      error = std::string("no socket for its handshake: ") + std::strerror(errno);
    }
    const double cpuMs = ThreadCpuMs() - cpuBefore;
    std::optional<std::string> full;
    bool evicted = false;
    {
      const std::lock_guard guard(lock);
      if (!entry.proven) {
        --unprovenRunning;
        unprovenCpu.Spend(kAllOrigins, Clock::now(), cpuMs);
      }
      evicted = entry.evicted;
      if (!evicted) handshakes.Give(entry.origin);
      entry.released = true;
      if (channel && !evicted) full = sessions.Take(entry.origin);
    }
    // The channel, when there is one, holds a socket of its own; without
    // one, this is the connection's last and it ends as the failed
    // handshake's did, in order.
    if (channel) {
      ::close(entry.fd);
    } else {
      remote::CloseOrderly(entry.fd);
    }
    if (!channel && !evicted) Note(entry, error == remote::kWrongKey ? "refused" : "lost", error);
    if (channel && evicted) {
      // Its place went to a newcomer as its handshake ended.
      Note(entry, "refused", std::string(kTakenAsItEnded) + "; the client was told the server is busy");
      TellBusy(*channel, kTakenAsItEnded);
    } else if (channel && full) {
      // The client has the key: it is told why it is not served.
      Note(entry, "refused", "too many sessions (" + *full + "); the client was told the server is busy");
      TellBusy(*channel, "no more than " + *full);
    } else if (channel) {
      ServeSession(entry, std::move(channel));
      const std::lock_guard guard(lock);
      sessions.Give(entry.origin);
    }
    {
      const std::lock_guard guard(entry.lock);
      entry.session.reset();
      entry.done = true;
    }
    ++finished;
  }

  static void TellBusy(remote::SecureChannel& channel, const std::string& why) {
    try {
      channel.SetDeadline(Clock::now() + kExchangeTime);
      remote::SendGreeting(channel, remote::Greeting::kBusy, why);
    } catch (const remote::ChannelClosed&) {
    }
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

  // Forgets the connections that have ended.
  void Reap() {
    if (finished.exchange(0) == 0) return;
    const std::lock_guard guard(lock);
    std::erase_if(served, [](const std::unique_ptr<Served>& entry) {
      const std::lock_guard one(entry->lock);
      return entry->done;
    });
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
      std::vector<Served*> waiting;
      for (const auto& [fd, entry] : unheard) waiting.push_back(entry);
      for (Served* entry : waiting) Release(*entry, nullptr, {});
      for (const auto& entry : served) {
        if ((entry->heard && !entry->helloAwaited) || entry->evicted || entry->released) continue;
        entry->evicted = true;
        ::shutdown(entry->fd, SHUT_RDWR);
      }
    }
    for (const auto& entry : served) {
      const std::lock_guard one(entry->lock);
      if (entry->session) entry->session->Stop();
    }
    threads.Wait();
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
  const bool v4Listed = std::any_of(settings.addresses.begin(), settings.addresses.end(), [](const std::string& a) {
    in_addr v4{};
    return ::inet_pton(AF_INET, a.c_str(), &v4) == 1;
  });
  for (const std::string& address : settings.addresses) {
    std::uint16_t bound = 0;
    const int fd = Listen(address, settings.port, v4Listed, &bound, error);
    if (fd < 0) return nullptr;
    state->listeners.push_back(fd);
    state->port = bound;
  }
  state->poller = ::epoll_create1(EPOLL_CLOEXEC);
  if (::pipe2(state->wake, O_CLOEXEC) != 0 || state->poller < 0) {
    *error = "no pipe or poller for stopping and accepting";
    return nullptr;
  }
  for (const int fd : state->listeners) {
    // A connection the peer reset between the news and the accept leaves
    // the acceptor waiting for nothing.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    epoll_event watch{.events = EPOLLIN, .data = {.u64 = static_cast<std::uint32_t>(fd)}};
    ::epoll_ctl(state->poller, EPOLL_CTL_ADD, fd, &watch);
  }
  epoll_event watch{.events = EPOLLIN, .data = {.u64 = static_cast<std::uint32_t>(state->wake[0])}};
  ::epoll_ctl(state->poller, EPOLL_CTL_ADD, state->wake[0], &watch);
  State* raw = state.get();
  state->acceptor = std::thread([raw] { raw->Accept(); });
  return std::unique_ptr<DeviceServer>(new DeviceServer(std::move(state)));
}

}  // namespace server
