// The external TTL trigger input's level and edges over time.
#include <algorithm>
#include <functional>
#include <string>

#include "sim/tremolux.h"

namespace sim {
namespace {

// The level after edge `index` of a pattern that starts at `high`.
bool levelAfter(bool high, std::size_t index) { return high != (index % 2 == 0); }

}  // namespace

std::string TremoluxTtlSignal::problem() const {
  if (periodNs < 0) return "the TTL period is negative";
  if (!edgesNs.empty() && edgesNs.front() < 0) return "a TTL edge lies before 0";
  if (std::adjacent_find(edgesNs.begin(), edgesNs.end(), std::greater_equal<>()) != edgesNs.end())
    return "the TTL edges are not in ascending order";
  if (periodNs > 0 && edgesNs.size() % 2 != 0) return "a repeating TTL signal needs an even number of edges";
  if (periodNs > 0 && !edgesNs.empty() && edgesNs.back() >= periodNs) return "a TTL edge lies outside its period";
  return {};
}

bool TremoluxTtlSignal::levelAt(std::int64_t ns) const {
  if (ns < 0 || edgesNs.empty()) return high;
  const std::int64_t at = periodNs > 0 ? ns % periodNs : ns;
  const auto passed = static_cast<std::size_t>(std::upper_bound(edgesNs.begin(), edgesNs.end(), at) - edgesNs.begin());
  return passed == 0 ? high : levelAfter(high, passed - 1);
}

bool TremoluxTtlSignal::wentBetween(std::int64_t afterNs, std::int64_t untilNs, bool toHigh) const {
  if (untilNs <= afterNs || edgesNs.empty() || untilNs < 0) return false;
  // A whole period holds edges both ways.
  if (periodNs > 0 && untilNs - afterNs >= periodNs) return true;
  // The edges in (afterNs, untilNs], period by period: two of them go both ways.
  const std::int64_t period = periodNs > 0 ? periodNs : 0;
  const std::int64_t firstCycle = period > 0 ? std::max<std::int64_t>(afterNs, 0) / period : 0;
  const std::int64_t lastCycle = period > 0 ? untilNs / period : 0;
  unsigned found = 0;
  bool firstLevel = false;
  for (std::int64_t cycle = firstCycle; cycle <= lastCycle && found < 2; ++cycle) {
    const std::int64_t base = cycle * period;
    auto edge = std::upper_bound(edgesNs.begin(), edgesNs.end(), afterNs - base);
    for (; edge != edgesNs.end() && base + *edge <= untilNs && found < 2; ++edge) {
      if (found++ == 0) firstLevel = levelAfter(high, static_cast<std::size_t>(edge - edgesNs.begin()));
    }
  }
  return found == 2 || (found == 1 && firstLevel == toHigh);
}

}  // namespace sim
