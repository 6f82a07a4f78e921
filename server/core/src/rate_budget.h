// How many more times each origin may do something costly for the server
// (have a connection evicted for its newcomers, begin a handshake), or how
// much more of something it may spend (CPU time): a burst, then a steady
// rate. An origin that asks faster gets no more than
// that, while one that does not flood finds its budget whole.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <unordered_map>

namespace server {

class RateBudget {
 public:
  using Clock = std::chrono::steady_clock;
  RateBudget(std::size_t burst, std::size_t perSecond) : burst_(burst), perSecond_(perSecond) {}

  // Whether `origin` may spend one more at `now`.
  bool Left(const std::string& origin, Clock::time_point now = Clock::now()) const;
  // Spends `amount` of `origin`'s (Left said there is one); more than is
  // left leaves a debt, paid off before it may spend again, of at most a
  // second's refill.
  void Spend(const std::string& origin, Clock::time_point now = Clock::now(), double amount = 1);
  // When `origin` last spent one, as far as it matters: none once its
  // budget is whole again and forgotten.
  std::optional<Clock::time_point> LastSpent(const std::string& origin) const;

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
