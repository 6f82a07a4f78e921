#include "rate_budget.h"

#include <algorithm>

namespace server {

double RateBudget::Refilled(const Bucket& bucket, Clock::time_point now) const {
  const double seconds = std::chrono::duration<double>(now - bucket.at).count();
  return std::min(static_cast<double>(burst_), bucket.left + std::max(seconds, 0.0) * static_cast<double>(perSecond_));
}

bool RateBudget::Left(const std::string& origin, Clock::time_point now) const {
  const auto found = spent_.find(origin);
  return found == spent_.end() || Refilled(found->second, now) >= 1;
}

void RateBudget::Spend(const std::string& origin, Clock::time_point now, double amount) {
  const auto found = spent_.find(origin);
  const double left = found == spent_.end() ? static_cast<double>(burst_) : Refilled(found->second, now);
  spent_[origin] = Bucket{std::max(left - amount, -static_cast<double>(perSecond_)), now};
  if (spent_.size() < forgetAt_) return;
  std::erase_if(spent_, [&](const auto& kept) { return Refilled(kept.second, now) >= static_cast<double>(burst_); });
  // Forgetting again only once as many more are kept: a flood of origins
  // costs each eviction no more than a constant share of a sweep.
  forgetAt_ = std::max<std::size_t>(64, 2 * spent_.size());
}

std::optional<RateBudget::Clock::time_point> RateBudget::LastSpent(const std::string& origin) const {
  const auto found = spent_.find(origin);
  if (found == spent_.end()) return std::nullopt;
  return found->second.at;
}

}  // namespace server
