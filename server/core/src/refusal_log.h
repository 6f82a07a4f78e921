// The server's lines about connections it did not serve, at most one per
// origin (an address, a local user, an IPv6 /64) and kind of end (refused,
// dropped, lost) in each interval: the first is written as it happens, the
// rest are counted, each under its reason, and the counts are written
// before the next such line. A flood of connections thus costs a few lines, and the secret is
// never among them.
#pragma once

#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace server {

class RefusalLog {
 public:
  using Clock = std::chrono::steady_clock;
  explicit RefusalLog(std::FILE* out = stderr, Clock::duration interval = std::chrono::seconds(10))
      : out_(out), interval_(interval) {}

  // The server `verb`ed ("refused", "dropped", "lost") a connection whose
  // places count against `origin`, shown as `shown`, because of `reason`.
  void Note(const std::string& origin, const std::string& shown, const std::string& verb, const std::string& reason,
            Clock::time_point now = Clock::now());

 private:
  struct Counted {
    Clock::time_point since;
    // (verb, reason) -> connections not written.
    std::map<std::pair<std::string, std::string>, std::size_t> unwritten;
  };
  // Origins and kinds tracked at most; beyond them the others share one entry. And
  // distinct reasons counted per origin; beyond them they share one.
  static constexpr std::size_t kMostOrigins = 1024;
  static constexpr std::size_t kMostReasons = 8;

  std::FILE* out_;
  Clock::duration interval_;
  std::mutex lock_;
  std::map<std::string, Counted> counted_;
};

}  // namespace server
