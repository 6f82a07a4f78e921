#include "sample_fifo.h"

#include <algorithm>

namespace sim::ostrane2000 {

namespace {
// Taken samples are moved out of the way once they are this many and the
// larger part of the storage, so the storage stays near the FIFO's size.
constexpr std::size_t kCompactAt = 4096;
}  // namespace

void SampleFifo::drop(std::size_t count) {
  head_ += std::min(count, size());
  if (head_ == samples_.size()) {
    clear();
  } else if (head_ >= kCompactAt && head_ * 2 >= samples_.size()) {
    samples_.erase(samples_.begin(), samples_.begin() + static_cast<std::ptrdiff_t>(head_));
    head_ = 0;
  }
}

}  // namespace sim::ostrane2000
