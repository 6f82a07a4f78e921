// Zero compensation: the amplifier's offset, read on a shorted input at the
// same gain, is taken off the readings of every scan.
#include <algorithm>
#include <cstdint>

#include "reading_block.h"
#include "vorq/conversions.h"

using namespace vorq::conversions;

extern "C" LONG vyxCompensateZero(DWORD readingsPerScan, DWORD shortedPosition, DWORD firstPosition, DWORD count,
                                  WORD* readings, DWORD scans) {
  if (count == 0 || scans == 0) return 0;
  const ReadingBlock block(readings, readingsPerScan, scans, 1);
  if (readings == nullptr || !block.Holds(shortedPosition, 1) || !block.Holds(firstPosition, count))
    return VORQ_ERROR_BAD_PARAMETER;

  for (std::size_t scan = 0; scan < scans; ++scan) {
    WORD* row = readings + scan * readingsPerScan;
    // Read before the loop: the shorted input may be one of the corrected.
    const auto zero = static_cast<std::int16_t>(row[shortedPosition]);
    for (std::size_t i = firstPosition; i < std::size_t{firstPosition} + count; ++i) {
      const int difference = static_cast<std::int16_t>(row[i]) - zero;
      row[i] = static_cast<WORD>(std::clamp(difference, -32768, 32767));
    }
  }
  return 0;
}
