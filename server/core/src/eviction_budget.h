// How many connections each origin may still have evicted for its
// newcomers: a burst as large as its share of the handshake stage, then a
// steady rate. An origin that reopens its connections as fast as they are
// evicted thus makes the server redo their handshakes no faster than that,
// while a client of an origin that does not flood finds its budget whole.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <unordered_map>

namespace server {

class EvictionBudget {
 public:
  using Clock = std::chrono::steady_clock;
  EvictionBudget(std::size_t burst, std::size_t perSecond) : burst_(burst), perSecond_(perSecond) {}

  // Whether `origin` may have one more evicted at `now`.
  bool Left(const std::string& origin, Clock::time_point now = Clock::now());
  // Spends one of `origin`'s evictions (Left said there is one).
  void Spend(const std::string& origin, Clock::time_point now = Clock::now());

 private:
  struct Bucket {
    double left = 0;
    Clock::time_point at{};
  };
  // The origin's bucket refilled up to `now`; a whole one need not be kept.
  double Refilled(const Bucket& bucket, Clock::time_point now) const;

  std::size_t burst_;
  std::size_t perSecond_;
  std::unordered_map<std::string, Bucket> spent_;  // origins whose budget is not whole
  std::size_t forgetAt_ = 64;  // how many kept before the whole ones are forgotten
};

}  // namespace server
