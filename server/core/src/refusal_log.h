// The server's lines about refused connections, at most one per address in
// each interval: the first refusal is written as it happens, the rest are
// counted and the count written with that address's next line. A flood of
// connections thus costs a few lines, and the secret is never among them.
#pragma once

#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>

namespace server {

class RefusalLog {
 public:
  using Clock = std::chrono::steady_clock;
  explicit RefusalLog(std::FILE* out = stderr, Clock::duration interval = std::chrono::seconds(10))
      : out_(out), interval_(interval) {}

  // A connection from `address` was refused for `why`.
  void Refused(const std::string& address, const std::string& why);

 private:
  struct Counted {
    Clock::time_point since;
    std::size_t unwritten = 0;
  };
  // Addresses tracked at most; beyond them the others share one entry.
  static constexpr std::size_t kMostAddresses = 1024;

  std::FILE* out_;
  Clock::duration interval_;
  std::mutex lock_;
  std::map<std::string, Counted> counted_;
};

}  // namespace server
