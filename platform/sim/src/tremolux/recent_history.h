// A record the tests read from its end (the bytes and commands the host put
// on the expansion bus): appended to for as long as the unit lives, so it
// keeps only the most recent part. Trimmed in halves, so that an append
// stays cheap.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

namespace sim::tremolux {

template <class T>
void appendRecent(std::vector<T>& history, T value, std::size_t kept) {
  if (history.size() >= 2 * kept) history.erase(history.begin(), history.end() - static_cast<std::ptrdiff_t>(kept));
  history.push_back(std::move(value));
}

}  // namespace sim::tremolux
