// The process's memory as the soak benches weigh it: its resident size and
// the heap in use.
#pragma once

#include <malloc.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>

namespace road_bench {

inline std::int64_t ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  std::int64_t size = 0, resident = 0;
  statm >> size >> resident;
  return resident * sysconf(_SC_PAGESIZE);
}

inline std::int64_t HeapInUse() { return static_cast<std::int64_t>(mallinfo2().uordblks); }

}  // namespace road_bench
