// The remote-device server shedding floods of keyless connections: for each
// attack, processes of another local user (`nobody`, or 16 or 40 users of
// their own; this program must run as root, else it says so and stops)
// flood the server for a few seconds, while a keyed client of this user
// tries ten times to be authenticated and greeted at the same address. Each
// attack's line gives the tries served, their median and worst time, the
// CPU the process (the server, and the keyed client's tries) used per
// second of the flood, the connections the attackers opened per second (the
// churn the server sheds), and the process's threads and resident memory
// once the attack's connections have ended. The last line says how long the
// threads and memory took to come back near their start.
//
// The attacks: connections closed at once; connections that send three
// bytes of a record header and shut their side; connections that each send
// one whole record of a single byte, or a whole TLS 1.3 ClientHello with an
// empty key share (which with the key draws a HelloRetryRequest, and
// without it is refused at its binder), and hold, reopened when dropped
// (also as the keyed client's own user, with the key, whose places they then
// share); such ClientHellos closed and reopened once answered (also from 40
// users); keyless ClientHellos offering only an 8192-bit group, over TLS 1.2
// with DHE-PSK and over TLS 1.3 without a PSK, closed once answered; whole
// TLS 1.2 ClientHellos held from 16 users, 8 each; and one-byte records
// held at an address of the host outside loopback, where local users are
// told apart as on loopback. The program runs in a network namespace of its
// own, whose loopback link holds that address too. It fails when a keyed
// client is served fewer than 9 of 10 tries under an attack by another user.
// QUENDO_FLOOD_SECONDS sets how long each flood lasts before the tries
// (default 2).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <poll.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "client_hellos.h"
#include "process_memory.h"
#include "remote/greeting.h"
#include "remote/secure_channel.h"
#include "remote_loopback.h"
#include "retried_hello.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kTries = 10;
constexpr int kNobody = 65534;

// Where the attackers and the keyed client connect.
struct Target {
  const char* address;
  std::uint16_t port;
  std::atomic<std::uint64_t>* opened;  // shared with the attacker processes
  remote::Secret key;  // the attackers': the server's for the keyed client's own user, else none of use
};

int Connected(const Target& target) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in server{};
  server.sin_family = AF_INET;
  server.sin_port = htons(target.port);
  ::inet_pton(AF_INET, target.address, &server.sin_addr);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&server), sizeof server) != 0) {
    ::close(fd);
    return -1;
  }
  target.opened->fetch_add(1, std::memory_order_relaxed);
  return fd;
}

// One attacker process's loop, until `end`.
void ConnectAndClose(const Target& target, Clock::time_point end) {
  while (Clock::now() < end) {
    const int fd = Connected(target);
    if (fd >= 0) ::close(fd);
  }
}

void HalfHeaderAndShut(const Target& target, Clock::time_point end) {
  const unsigned char header[] = {0x16, 0x03, 0x01};
  while (Clock::now() < end) {
    const int fd = Connected(target);
    if (fd < 0) continue;
    [[maybe_unused]] const ssize_t n = ::send(fd, header, sizeof header, MSG_NOSIGNAL);
    ::shutdown(fd, SHUT_WR);
    ::close(fd);
  }
}

// `count` connections that each send what `opening` gives (a hello that
// proves the key is refused when sent again, so each is made anew) and
// hold, reading what the server answers; each reopened when the server
// drops it, or else once it has answered when `closeOnAnswer`.
void HeldAfter(const std::function<std::vector<std::uint8_t>()>& opening, const Target& target,
               Clock::time_point end, bool closeOnAnswer = false, int count = 40) {
  std::vector<pollfd> held;
  for (int i = 0; i < count; ++i) held.push_back({-1, POLLIN, 0});
  while (Clock::now() < end) {
    for (pollfd& one : held) {
      if (one.fd >= 0 && one.revents != 0) {
        unsigned char answer[512];
        if (::recv(one.fd, answer, sizeof answer, MSG_DONTWAIT) > 0 && !closeOnAnswer) continue;
        ::close(one.fd);
        one.fd = -1;
      }
      if (one.fd >= 0) continue;
      one.fd = Connected(target);
      if (one.fd < 0) continue;
      const std::vector<std::uint8_t> bytes = opening();
      [[maybe_unused]] const ssize_t n = ::send(one.fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    }
    for (pollfd& one : held) one.revents = 0;
    ::poll(held.data(), held.size(), 10);
  }
}

void OneByteRecordsHeld(const Target& target, Clock::time_point end) {
  HeldAfter([] { return std::vector<std::uint8_t>{0x16, 0x03, 0x01, 0x00, 0x01, 0x01}; }, target, end);
}

void RetriedHellosHeld(const Target& target, Clock::time_point end) {
  HeldAfter([&] { return remote_test::HelloDrawingARetry(target.key); }, target, end);
}

void RetriedHellosClosedWhenAnswered(const Target& target, Clock::time_point end) {
  HeldAfter([&] { return remote_test::HelloDrawingARetry(target.key); }, target, end, true);
}

void EightRetriedHellosClosedWhenAnswered(const Target& target, Clock::time_point end) {
  HeldAfter([&] { return remote_test::HelloDrawingARetry(target.key); }, target, end, true, 8);
}

void EightFfdhe8192Tls12ClosedWhenAnswered(const Target& target, Clock::time_point end) {
  const std::vector<std::uint8_t> hello = remote_test::GnutlsClientHello(remote_test::kOnlyFfdhe8192Tls12);
  HeldAfter([&] { return hello; }, target, end, true, 8);
}

void EightFfdhe8192Tls13WithoutPskClosedWhenAnswered(const Target& target, Clock::time_point end) {
  const std::vector<std::uint8_t> hello =
      remote_test::GnutlsClientHello(remote_test::kOnlyFfdhe8192Tls13, remote_test::Key::kNone);
  HeldAfter([&] { return hello; }, target, end, true, 8);
}

void EightWholeTls12HellosHeld(const Target& target, Clock::time_point end) {
  const std::vector<std::uint8_t> hello = remote_test::GnutlsClientHello(remote_test::kTls12EcdhePsk);
  HeldAfter([&] { return hello; }, target, end, false, 8);
}

// The host's own address outside loopback.
constexpr const char* kOwnAddress = "192.0.2.1";

// Who attacks: `nobody`, this program's own user (the keyed client's), or
// each process a user of its own.
enum class As { kNobody, kClientsUser, kUserEach };
constexpr int kFirstUid = 46300;

struct Attack {
  const char* name;
  As as;
  int processes;
  void (*loop)(const Target&, Clock::time_point);
  bool ownAddress = false;  // else the loopback address
};

const Attack kAttacks[] = {
    {"connect-and-close, 4 processes", As::kNobody, 4, &ConnectAndClose},
    {"3 bytes of a header then shut, 2 processes", As::kNobody, 2, &HalfHeaderAndShut},
    {"40 one-byte records held", As::kNobody, 1, &OneByteRecordsHeld},
    {"40 one-byte records held, as the client's user", As::kClientsUser, 1, &OneByteRecordsHeld},
    {"40 empty-key-share hellos (wrong binder) held", As::kNobody, 1, &RetriedHellosHeld},
    {"40 retried ClientHellos held, as the client's user (key)", As::kClientsUser, 1, &RetriedHellosHeld},
    {"40 empty-key-share hellos closed when answered", As::kNobody, 1, &RetriedHellosClosedWhenAnswered},
    {"empty-key-share hellos closed when answered, 40 users x8", As::kUserEach, 40,
     &EightRetriedHellosClosedWhenAnswered},
    {"TLS 1.2 ffdhe8192-only closed when answered, 4x8", As::kNobody, 4, &EightFfdhe8192Tls12ClosedWhenAnswered},
    {"TLS 1.3 ffdhe8192 share, no PSK, closed when answered, 4x8", As::kNobody, 4,
     &EightFfdhe8192Tls13WithoutPskClosedWhenAnswered},
    {"whole TLS 1.2 ClientHellos held, 16 users x8", As::kUserEach, 16, &EightWholeTls12HellosHeld},
    {"40 one-byte records held, at 192.0.2.1", As::kNobody, 1, &OneByteRecordsHeld, true},
};

// This process's threads, from the kernel's own count.
int Threads() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("Threads:", 0) == 0) return std::atoi(line.c_str() + 8);
  }
  return -1;
}

double ResidentMb() { return static_cast<double>(road_bench::ResidentBytes()) / (1024.0 * 1024.0); }

// This process alone in a network namespace whose loopback link also holds
// kOwnAddress; before any thread starts, so that all of them are there.
bool OwnNetwork() {
  return ::unshare(CLONE_NEWNET) == 0 &&
         std::system((std::string("ip link set lo up && ip addr add ") + kOwnAddress + "/24 dev lo").c_str()) == 0;
}

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main() {
  if (::geteuid() != 0) {
    std::printf("skipped: only root can flood the server as another local user (nobody)\n");
    return 0;
  }
  if (!OwnNetwork()) {
    std::fprintf(stderr, "no network namespace of its own holding %s\n", kOwnAddress);
    return 2;
  }
  road_bench::Loopback& loopback = road_bench::Shared();
  if (!loopback.error.empty()) {
    std::fprintf(stderr, "loopback: %s\n", loopback.error.c_str());
    return 2;
  }
  // The same computer served at its own address too.
  remote::ServerSettings settings;
  settings.addresses = {kOwnAddress};
  settings.port = 0;
  settings.secretFile = loopback.machine.folder() / "server.key";
  std::string error;
  const std::unique_ptr<server::DeviceServer> atOwnAddress = server::DeviceServer::Start(settings, &error);
  if (!atOwnAddress) {
    std::fprintf(stderr, "no server at %s: %s\n", kOwnAddress, error.c_str());
    return 2;
  }
  const char* secondsText = std::getenv("QUENDO_FLOOD_SECONDS");
  const auto flood = std::chrono::seconds(secondsText ? std::max(1, std::atoi(secondsText)) : 2);
  const int threadsAtStart = Threads();
  const double residentAtStart = ResidentMb();
  std::printf("at start: %d threads, %.1f MB resident\n", threadsAtStart, residentAtStart);
  std::printf("%-58s %6s %10s %10s %10s %10s %8s %8s\n", "attack (as nobody unless said)", "served", "median_ms",
              "worst_ms", "cpu_cores", "conns_per_s", "threads", "rss_mb");
  void* shared = ::mmap(nullptr, sizeof(std::atomic<std::uint64_t>), PROT_READ | PROT_WRITE,
                        MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (shared == MAP_FAILED) return 2;
  auto* opened = new (shared) std::atomic<std::uint64_t>(0);
  int worstServed = kTries;
  for (const Attack& attack : kAttacks) {
    const remote::Secret key = attack.as == As::kClientsUser ? loopback.secret : remote::Secret{};
    const Target target = attack.ownAddress ? Target{kOwnAddress, atOwnAddress->port(), opened, key}
                                            : Target{"127.0.0.1", loopback.server->port(), opened, key};
    opened->store(0);
    // The attackers stop by themselves well after the tries' last chance.
    const Clock::time_point end = Clock::now() + flood + std::chrono::seconds(kTries * 12);
    std::vector<pid_t> attackers;
    for (int p = 0; p < attack.processes; ++p) {
      const pid_t child = ::fork();
      if (child == 0) {
        const int uid = attack.as == As::kNobody ? kNobody : kFirstUid + p;
        if (attack.as == As::kClientsUser || (::setgid(uid) == 0 && ::setuid(uid) == 0)) attack.loop(target, end);
        ::_exit(0);
      }
      attackers.push_back(child);
    }
    const double cpuBefore = CpuSeconds();
    const Clock::time_point start = Clock::now();
    while (Clock::now() < start + flood) ::poll(nullptr, 0, 50);
    int served = 0;
    std::vector<double> ms;
    for (int t = 0; t < kTries; ++t) {
      const Clock::time_point tried = Clock::now();
      auto channel = remote::SecureChannel::Connect(target.address, target.port, loopback.secret,
                                                    remote::Strictness::kStandard, &error);
      if (channel && remote::ReceiveGreeting(*channel, std::chrono::seconds(10), &error)) ++served;
      ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - tried).count());
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const double cores = (CpuSeconds() - cpuBefore) / seconds;
    const double churn = static_cast<double>(opened->load()) / seconds;
    for (const pid_t child : attackers) ::kill(child, SIGKILL);
    for (const pid_t child : attackers) ::waitpid(child, nullptr, 0);
    std::sort(ms.begin(), ms.end());
    // The server settles: the attack's connections still in their handshake end.
    const Clock::time_point settled = Clock::now() + remote::kServerHandshakeTime;
    while (Clock::now() < settled) ::poll(nullptr, 0, 50);
    std::printf("%-58s %3d/%-2d %10.1f %10.1f %10.2f %10.0f %8d %8.1f\n", attack.name, served, kTries,
                ms[ms.size() / 2], ms.back(), cores, churn, Threads(), ResidentMb());
    std::fflush(stdout);
    if (attack.as != As::kClientsUser) worstServed = std::min(worstServed, served);
  }
  // The handshake threads end once idle: the process comes back near its
  // start within a minute.
  const Clock::time_point floodsEnded = Clock::now();
  while (Threads() > threadsAtStart + 2 && Clock::now() < floodsEnded + std::chrono::minutes(1)) {
    ::poll(nullptr, 0, 100);
  }
  const double back = std::chrono::duration<double>(Clock::now() - floodsEnded).count();
  std::printf("after the floods: %d threads, %.1f MB resident, %.1f s after the last\n", Threads(), ResidentMb(), back);
  return worstServed >= 9 && Threads() <= threadsAtStart + 2 ? 0 : 1;
}
