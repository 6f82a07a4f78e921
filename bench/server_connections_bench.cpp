// The remote-device server weighed connection after connection, without the
// model: keyed clients on a few threads of their own connect, are greeted
// and leave, as fast as the server takes them. The
// process holds both ends. The first 1,000 connections settle the caches and
// pools; after them the resident size and the heap in use may grow by no more
// than a small bound (kBoundBytes), else the program fails.
//
// QUENDO_SERVER_CONNECTIONS sets the connections (default 100,000, at least
// twice the settling ones).
#include <stdlib.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "process_memory.h"
#include "remote/greeting.h"
#include "remote/secure_channel.h"
#include "remote_loopback.h"

namespace {

constexpr long kSettlingConnections = 1'000;
constexpr long kDefaultConnections = 100'000;
constexpr std::int64_t kBoundBytes = 1 << 20;
constexpr int kClients = 4;

long connectionsSetting() {
  const char* text = std::getenv("QUENDO_SERVER_CONNECTIONS");
  const long count = text != nullptr ? std::atol(text) : kDefaultConnections;
  return count >= 2 * kSettlingConnections ? count : kDefaultConnections;
}

// One connection: authenticated and greeted. "" or what failed.
std::string connectAndGreet(std::uint16_t port, const remote::Secret& secret) {
  std::string error;
  auto channel = remote::SecureChannel::Connect("127.0.0.1", port, secret, remote::Strictness::kStandard, &error);
  if (!channel || !remote::ReceiveGreeting(*channel, std::chrono::seconds(10), &error)) return error;
  return {};
}

// `count` connections from kClients threads; false with what failed first.
bool connections(long count, std::uint16_t port, const remote::Secret& secret, std::string& error) {
  std::atomic<long> next{0};
  std::atomic<bool> failed{false};
  std::vector<std::thread> clients;
  std::vector<std::string> errors(kClients);
  for (int c = 0; c < kClients; ++c) {
    clients.emplace_back([&, c] {
      while (!failed && next++ < count) {
        errors[c] = connectAndGreet(port, secret);
        if (!errors[c].empty()) failed = true;
      }
    });
  }
  for (std::thread& client : clients) client.join();
  for (const std::string& e : errors) {
    if (!e.empty()) error = e;
  }
  return !failed;
}

}  // namespace

int main() {
  road_bench::Loopback& loopback = road_bench::Shared();
  if (!loopback.error.empty()) {
    std::fprintf(stderr, "loopback: %s\n", loopback.error.c_str());
    return 2;
  }
  const std::uint16_t port = loopback.server->port();
  const long count = connectionsSetting();
  std::string error;
  road_bench::Growth grew;
  if (!road_bench::GrowthAfterSettling(
          [&] { return connections(kSettlingConnections, port, loopback.secret, error); },
          [&] { return connections(count - kSettlingConnections, port, loopback.secret, error); }, &grew)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 2;
  }
  std::printf("%-12s %11s %14s %14s %16s\n", "server", "connections", "resident_grew", "heap_grew",
              "bytes/connection");
  std::printf("%-12s %11ld %14lld %14lld %16.1f%s\n", "loopback", count, static_cast<long long>(grew.resident),
              static_cast<long long>(grew.heap),
              static_cast<double>(grew.worst()) / static_cast<double>(count - kSettlingConnections),
              grew.worst() > kBoundBytes ? "  GREW" : "");
  return grew.worst() > kBoundBytes ? 1 : 0;
}
