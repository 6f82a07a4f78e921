/*
 * Writes a few lines per interval and counts the rest, all under lock_. Note first closes an
 * interval that has run out, then writes or counts the connection at hand. No timer runs here, so
 * counts wait for the next call after the interval.
 */
#include "refusal_log.h"

namespace server {

void RefusalLog::Note(const std::string& origin, const std::string& shown, const std::string& verb,
                      const std::string& reason, Clock::time_point now) {
  const std::lock_guard guard(lock_);
  if (since_ == Clock::time_point{} || now - since_ >= interval_) {
    if (!unwritten_.empty()) {
      // What was not written, each count under its own reason.
      std::size_t total = 0;
      std::string counts;
      for (const auto& [what, count] : unwritten_) {
        total += count;
        counts += (counts.empty() ? "" : "; ") + std::to_string(count) + " " + what.first + " (" + what.second + ")";
      }
      std::fprintf(out_, "quendo-server: %zu more connections not served and not written since: %s\n", total,
                   counts.c_str());
    }
    since_ = now;
    written_.clear();
    unwritten_.clear();
  }
  const std::string kind = origin + "\n" + verb;
  // Just after a reset written_ is empty, so that call writes its line, and its fflush covers the
  // counts line too.
  if (written_.size() < kLinesPerInterval && !written_.contains(kind)) {
    written_.insert(kind);
    std::fprintf(out_, "quendo-server: %s a connection from %s: %s\n", verb.c_str(), shown.c_str(), reason.c_str());
    std::fflush(out_);
    return;
  }
  std::pair<std::string, std::string> what{verb, reason};
  // A reason already counted keeps its entry; once 16 entries exist, a new one goes to its verb's
  // shared entry.
  if (!unwritten_.contains(what) && unwritten_.size() >= kMostReasons) what.second = "other reasons";
  ++unwritten_[what];
}

}  // namespace server
