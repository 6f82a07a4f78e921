/*
 * Spots repeated tags: expired ones leave both queue and set before the lookup, so they count as
 * new.
 */
#include "seen_binders.h"

namespace server {

bool SeenBinders::SeenBefore(std::uint64_t tag, Clock::time_point now) {
  while (!order_.empty() && now - order_.front().first >= kept_) {
    tags_.erase(order_.front().second);
    order_.pop_front();
  }
  if (!tags_.insert(tag).second) return true;
  order_.emplace_back(now, tag);
  return false;
}

}  // namespace server
