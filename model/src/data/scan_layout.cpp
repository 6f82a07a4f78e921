/*
 * Reorders scan values by channel and works out how many written scans came before the start.
 */
#include "data/scan_layout.h"

#include <algorithm>

namespace quendo {

void ToChannelOrder(std::span<const float> byScan, std::size_t scans, std::size_t width, std::span<float> out) noexcept {
  if (out.size() < scans * width || byScan.size() < scans * width) return;
  for (std::size_t s = 0; s < scans; ++s) {
    for (std::size_t p = 0; p < width; ++p) out[p * scans + s] = byScan[s * width + p];
  }
}

LONG PreStartScansWritten(LONG preStart, LONG scanCount, LONG written, bool complete) noexcept {
  if (preStart <= 0 || written <= 0) return 0;
  if (!complete) return std::min(preStart, written);
  // With preStart 100, scanCount 500 and written 530, 30 scans precede the start; 450 written
  // gives -50, clamped to 0.
  return std::clamp(written - std::max(scanCount, 0), 0, preStart);
}

}  // namespace quendo
