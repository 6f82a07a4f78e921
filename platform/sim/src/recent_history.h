// A record the tests read from its end (the bytes, commands and register
// values the host gave a simulated device): appended to for as long as the
// device lives, which in a process that opens it again and again is without
// end, so it keeps only the most recent part. Trimmed in halves, so that an
// append stays cheap and the vector's capacity stops growing.
#pragma once

#include <cstddef>
#include <iterator>
#include <utility>
#include <vector>

namespace sim {

template <class T>
void appendRecent(std::vector<T>& history, T value, std::size_t kept) {
  if (history.size() >= 2 * kept) history.erase(history.begin(), history.end() - static_cast<std::ptrdiff_t>(kept));
  history.push_back(std::move(value));
}

}  // namespace sim
