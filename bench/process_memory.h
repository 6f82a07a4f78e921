// The process's memory as the soak benches weigh it: its resident size and
// the heap in use.
#pragma once

#include <malloc.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <string>

namespace road_bench {

inline std::int64_t ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  std::int64_t size = 0, resident = 0;
  statm >> size >> resident;
  return resident * sysconf(_SC_PAGESIZE);
}

// The peak resident size since the last reset, and the reset (the kernel's
// high-water mark, which writing 5 to clear_refs sets to the size now).
inline std::int64_t PeakResidentBytes() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmHWM:")) return std::stoll(line.substr(6)) * 1024;
  }
  return 0;
}
inline void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

inline std::int64_t HeapInUse() { return static_cast<std::int64_t>(mallinfo2().uordblks); }

// What the process grew by over a weighed stretch of work.
struct Growth {
  std::int64_t resident = 0;
  std::int64_t heap = 0;
  std::int64_t worst() const { return resident > heap ? resident : heap; }
};

// Runs `settle` (filling the caches and pools), then weighs the process
// around `weighed`; false when either failed.
template <class Settle, class Weighed>
bool GrowthAfterSettling(Settle&& settle, Weighed&& weighed, Growth* growth) {
  if (!settle()) return false;
  const std::int64_t resident = ResidentBytes();
  const std::int64_t heap = HeapInUse();
  if (!weighed()) return false;
  *growth = {ResidentBytes() - resident, HeapInUse() - heap};
  return true;
}

}  // namespace road_bench
