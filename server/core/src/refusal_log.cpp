#include "refusal_log.h"

#include <iterator>

namespace server {

void RefusalLog::Refused(const std::string& address, const std::string& why) {
  const std::lock_guard guard(lock_);
  const Clock::time_point now = Clock::now();
  std::erase_if(counted_, [&](const auto& entry) {
    return now - entry.second.since >= interval_ && entry.second.unwritten == 0;
  });
  std::string key = address;
  if (!counted_.contains(key) && counted_.size() >= kMostAddresses) key = "other addresses";
  Counted& entry = counted_[key];
  if (entry.since != Clock::time_point{} && now - entry.since < interval_) {
    ++entry.unwritten;
    return;
  }
  if (entry.unwritten > 0) {
    std::fprintf(out_, "quendo-server: a connection from %s was refused: %s (and %zu more from there before)\n",
                 key.c_str(), why.c_str(), entry.unwritten);
  } else {
    std::fprintf(out_, "quendo-server: a connection from %s was refused: %s\n", key.c_str(), why.c_str());
  }
  std::fflush(out_);
  entry = Counted{now, 0};
}

}  // namespace server
