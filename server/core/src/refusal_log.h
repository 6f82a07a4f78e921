// The server's lines about connections it did not serve, bounded as a
// whole: in each interval at most a few lines, one per origin (an address,
// a local user, an IPv6 /64) and kind of end (refused, dropped, lost) at
// most, written as they happen; the rest are counted, each under its
// reason, and the counts written in one line before the next interval's
// first. A flood of connections from however many origins thus costs a
// few lines, and the secret is never among them.
#pragma once

#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <set>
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

  // Lines of single connections in an interval, at most.
  static constexpr std::size_t kLinesPerInterval = 4;

 private:
  // Distinct reasons counted at most; beyond them they share one.
  static constexpr std::size_t kMostReasons = 16;

  std::FILE* out_;
  Clock::duration interval_;
  std::mutex lock_;
  Clock::time_point since_{};
  std::set<std::string> written_;  // origin and kind of each line of this interval
  // (verb, reason) -> connections not written.
  std::map<std::pair<std::string, std::string>, std::size_t> unwritten_;
};

}  // namespace server
