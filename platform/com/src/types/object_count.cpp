// The live-object count behind com::LiveObjectCount, kept in the shared
// library so that every module adds to the same counter.
#include <atomic>

#include "com/unknown.h"

namespace com {
namespace {
std::atomic<long> live_objects{0};
}  // namespace

long LiveObjectCount() { return live_objects.load(std::memory_order_acquire); }

namespace detail {
void CountObject(int delta) { live_objects.fetch_add(delta, std::memory_order_acq_rel); }
}  // namespace detail

}  // namespace com
