// The binders of ClientHellos that proved the key, kept for a while: a peer
// that recorded a keyed client's hello and sends it again would make the
// server begin a key exchange without holding the key. A client's every
// hello has a random of its own, so its binder is never one seen before.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <unordered_set>
#include <utility>

namespace server {

class SeenBinders {
 public:
  using Clock = std::chrono::steady_clock;
  explicit SeenBinders(Clock::duration kept) : kept_(kept) {}

  // Whether `tag` (a binder's first bytes) was seen within the time kept
  // before `now`, counted from the first time it was seen.
  bool SeenBefore(std::uint64_t tag, Clock::time_point now);

 private:
  Clock::duration kept_;
  std::unordered_set<std::uint64_t> tags_;
  std::deque<std::pair<Clock::time_point, std::uint64_t>> order_;  // oldest first
};

}  // namespace server
