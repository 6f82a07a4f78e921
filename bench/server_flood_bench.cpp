// The remote-device server shedding floods of keyless connections: for each
// attack, processes of another local user (`nobody`; this program must run
// as root, else it says so and stops) flood the server on loopback for a
// few seconds, while a keyed client of this user tries ten times to be
// authenticated and greeted. Each attack's line gives the tries served,
// their median and worst time, and the CPU the process (the server, and
// the keyed client's tries) used per second of the flood.
//
// The attacks: connections closed at once; connections that send three
// bytes of a record header and shut their side; connections that each send
// one whole record of a single byte and hold, reopened when dropped (also
// as the keyed client's own user, whose places they then share). The
// program fails when a keyed client is served fewer than 9 of 10 tries
// under an attack by another user.
// QUENDO_FLOOD_SECONDS sets how long each flood lasts before the tries
// (default 2).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "remote/greeting.h"
#include "remote/secure_channel.h"
#include "remote_loopback.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kTries = 10;
constexpr int kNobody = 65534;

int Connected(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in server{};
  server.sin_family = AF_INET;
  server.sin_port = htons(port);
  server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&server), sizeof server) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// One attacker process's loop, until `end`.
void ConnectAndClose(std::uint16_t port, Clock::time_point end) {
  while (Clock::now() < end) {
    const int fd = Connected(port);
    if (fd >= 0) ::close(fd);
  }
}

void HalfHeaderAndShut(std::uint16_t port, Clock::time_point end) {
  const unsigned char header[] = {0x16, 0x03, 0x01};
  while (Clock::now() < end) {
    const int fd = Connected(port);
    if (fd < 0) continue;
    [[maybe_unused]] const ssize_t n = ::send(fd, header, sizeof header, MSG_NOSIGNAL);
    ::shutdown(fd, SHUT_WR);
    ::close(fd);
  }
}

void OneByteRecordsHeld(std::uint16_t port, Clock::time_point end) {
  const unsigned char record[] = {0x16, 0x03, 0x01, 0x00, 0x01, 0x01};
  constexpr int kHeld = 40;
  std::vector<pollfd> held;
  for (int i = 0; i < kHeld; ++i) held.push_back({-1, POLLIN, 0});
  while (Clock::now() < end) {
    for (pollfd& one : held) {
      if (one.fd >= 0 && one.revents == 0) continue;
      if (one.fd >= 0) ::close(one.fd);
      one.fd = Connected(port);
      if (one.fd >= 0) [[maybe_unused]] const ssize_t n = ::send(one.fd, record, sizeof record, MSG_NOSIGNAL);
      one.revents = 0;
    }
    ::poll(held.data(), held.size(), 10);
  }
}

struct Attack {
  const char* name;
  bool nobody;  // else this program's own user, the keyed client's
  int processes;
  void (*loop)(std::uint16_t, Clock::time_point);
};

const Attack kAttacks[] = {
    {"connect-and-close, 4 processes", true, 4, &ConnectAndClose},
    {"3 bytes of a header then shut, 2 processes", true, 2, &HalfHeaderAndShut},
    {"40 one-byte records held", true, 1, &OneByteRecordsHeld},
    {"40 one-byte records held, as the client's user", false, 1, &OneByteRecordsHeld},
};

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
  road_bench::Loopback& loopback = road_bench::Shared();
  if (!loopback.error.empty()) {
    std::fprintf(stderr, "loopback: %s\n", loopback.error.c_str());
    return 2;
  }
  const char* secondsText = std::getenv("QUENDO_FLOOD_SECONDS");
  const auto flood = std::chrono::seconds(secondsText ? std::max(1, std::atoi(secondsText)) : 2);
  const std::uint16_t port = loopback.server->port();
  std::printf("%-48s %6s %10s %10s %10s\n", "attack (as nobody unless said)", "served", "median_ms", "worst_ms", "cpu_cores");
  int worstServed = kTries;
  for (const Attack& attack : kAttacks) {
    // The attackers stop by themselves well after the tries' last chance.
    const Clock::time_point end = Clock::now() + flood + std::chrono::seconds(kTries * 12);
    std::vector<pid_t> attackers;
    for (int p = 0; p < attack.processes; ++p) {
      const pid_t child = ::fork();
      if (child == 0) {
        if (!attack.nobody || (::setgid(kNobody) == 0 && ::setuid(kNobody) == 0)) attack.loop(port, end);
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
      std::string error;
      auto channel = remote::SecureChannel::Connect("127.0.0.1", port, loopback.secret, remote::Strictness::kStandard,
                                                    &error);
      if (channel && remote::ReceiveGreeting(*channel, std::chrono::seconds(10), &error)) ++served;
      ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - tried).count());
    }
    const double cores = (CpuSeconds() - cpuBefore) / std::chrono::duration<double>(Clock::now() - start).count();
    for (const pid_t child : attackers) ::kill(child, SIGKILL);
    for (const pid_t child : attackers) ::waitpid(child, nullptr, 0);
    std::sort(ms.begin(), ms.end());
    std::printf("%-48s %3d/%-2d %10.1f %10.1f %10.2f\n", attack.name, served, kTries, ms[ms.size() / 2], ms.back(),
                cores);
    std::fflush(stdout);
    if (attack.nobody) worstServed = std::min(worstServed, served);
    // The server settles: the attack's connections still in their handshake end.
    const Clock::time_point settled = Clock::now() + remote::kServerHandshakeTime;
    while (Clock::now() < settled) ::poll(nullptr, 0, 50);
  }
  return worstServed >= 9 ? 0 : 1;
}
