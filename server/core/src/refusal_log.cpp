#include "refusal_log.h"

#include <iterator>

namespace server {

void RefusalLog::Note(const std::string& origin, const std::string& shown, const std::string& verb,
                      const std::string& reason, Clock::time_point now) {
  const std::lock_guard guard(lock_);
  std::erase_if(counted_, [&](const auto& entry) {
    return now - entry.second.since >= interval_ && entry.second.unwritten.empty();
  });
  // Each kind of end has its lines: a wrong key is not hidden behind a
  // flood of silent connections from the same origin.
  std::string key = origin;
  if (!counted_.contains(key + "\n" + verb) && counted_.size() >= kMostOrigins) key = "other origins";
  Counted& entry = counted_[key + "\n" + verb];
  if (entry.since != Clock::time_point{} && now - entry.since < interval_) {
    std::pair<std::string, std::string> what{verb, reason};
    if (!entry.unwritten.contains(what) && entry.unwritten.size() >= kMostReasons) what.second = "other reasons";
    ++entry.unwritten[what];
    return;
  }
  if (!entry.unwritten.empty()) {
    // What was not written, each count under its own reason.
    std::string counts;
    for (const auto& [what, count] : entry.unwritten) {
      if (!counts.empty()) counts += "; ";
      counts += std::to_string(count) + " " + what.first + " (" + what.second + ")";
    }
    std::fprintf(out_, "quendo-server: connections from %s %s and not written since the last such line: %s\n",
                 key.c_str(), verb.c_str(), counts.c_str());
  }
  const std::string from = key == origin ? shown : shown + ", one of the " + key;
  std::fprintf(out_, "quendo-server: %s a connection from %s: %s\n", verb.c_str(), from.c_str(), reason.c_str());
  std::fflush(out_);
  entry = Counted{now, {}};
}

}  // namespace server
