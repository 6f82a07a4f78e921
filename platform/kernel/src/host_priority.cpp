#include "kernel/host_priority.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>

namespace kernel {
namespace {

// The share a raised thread gets over ordinary ones: nice -10 weighs about
// ten times nice 0; every four ranks above the first take one step more.
constexpr int kRaisedNice = -10;

std::atomic<HostService> lastService{HostService::Ordinary};

}  // namespace

HostService ServeCallingThreadAt(int rank) {
  if (rank <= 0) {
    setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 0);
    return HostService::Ordinary;
  }
  const int clamped = std::min(rank, kHardwareRank);
  const int nice = kRaisedNice - (clamped - 1) / 4;
  HostService got = HostService::Ordinary;
  if (setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), nice) == 0) got = HostService::Raised;
  lastService = got;
  return got;
}

HostService LastHostService() { return lastService.load(); }

}  // namespace kernel
