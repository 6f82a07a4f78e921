#include "range_choice.h"

#include "error_display.h"

namespace scanlist_util {
namespace {

// From `from` down to `to`, the first range that holds the data; `fallback`
// when none does. `candidate` follows the position being tested.
long NarrowestHolding(RangeReader& ranges, long from, long to, float minimum, float maximum, long& candidate,
                      long fallback) {
  for (long i = from; i >= to; --i) {
    candidate = i;
    if (RangeContains(ranges, i, minimum, maximum)) return i;
  }
  return fallback;
}

}  // namespace

bool RangeContains(RangeReader& ranges, long position, float minimum, float maximum) {
  return maximum <= ranges.Maximum(position) && minimum >= ranges.Minimum(position);
}

long ChooseRange(RangeReader& ranges, float minimum, float maximum) {
  long candidate = 0;
  try {
    const long n = ranges.Count();
    if (n == 0) return 0;
    candidate = 1;
    // The first unipolar position; the last position is not looked at, so a
    // channel whose only unipolar range is its last tests every range.
    long firstUnipolar = 1;
    while (firstUnipolar < n) {
      candidate = firstUnipolar;
      if (ranges.Minimum(firstUnipolar) == 0.0f) break;
      ++firstUnipolar;
    }
    if (firstUnipolar == n) return NarrowestHolding(ranges, n, 1, minimum, maximum, candidate, 1);
    if (minimum < 0.0f) {
      // Bipolar data: the bipolar ranges only; all-unipolar channels keep their first.
      return NarrowestHolding(ranges, firstUnipolar - 1, 1, minimum, maximum, candidate, 1);
    }
    return NarrowestHolding(ranges, n, firstUnipolar, minimum, maximum, candidate, firstUnipolar);
  } catch (const com::ComError& error) {
    dump_quendo_error(error);
    return candidate;
  }
}

}  // namespace scanlist_util
