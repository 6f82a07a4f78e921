// Building blocks of raw readings the way a transfer delivers them.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "wintypes/wintypes.h"

namespace vorq::conversions::testing {

class RawScans {
 public:
  RawScans(DWORD readingsPerScan, DWORD scans) : stride_(readingsPerScan), data_(readingsPerScan * scans, 0) {}

  void Set(DWORD scan, DWORD position, int count) { data_[scan * stride_ + position] = static_cast<WORD>(count); }
  std::int16_t Signed(DWORD scan, DWORD position) const {
    return static_cast<std::int16_t>(data_[scan * stride_ + position]);
  }
  WORD* data() { return data_.data(); }
  DWORD stride() const { return stride_; }

 private:
  DWORD stride_;
  std::vector<WORD> data_;
};

// The signed count of `value` on a bipolar range of +-`fullScale`, clipped
// as a converter clips.
inline int Count(double value, double fullScale) {
  const long count = std::lrint(value / fullScale * 32767.0);
  return count > 32767 ? 32767 : count < -32768 ? -32768 : static_cast<int>(count);
}

// The unsigned cold-junction sensor reading for a temperature in -50 .. 50.
inline int ColdJunctionReading(double celsius) {
  return static_cast<int>(std::lrint((celsius + 50.0) / 100.0 * 65535.0));
}

}  // namespace vorq::conversions::testing
