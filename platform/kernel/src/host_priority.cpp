#include "kernel/host_priority.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>

namespace kernel {
namespace {

// The share a raised thread gets over ordinary ones: nice -10 weighs about
// ten times nice 0.
constexpr int kRaisedNice = -10;

std::atomic<HostService> lastService{HostService::Ordinary};

}  // namespace

HostService ServeCallingThreadAt(int rank) {
  if (rank <= 0) {
    const sched_param ordinary{};
    pthread_setschedparam(pthread_self(), SCHED_OTHER, &ordinary);
    setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 0);
    return HostService::Ordinary;
  }
  const int clamped = std::min(rank, kHardwareRank);
  sched_param param{};
  param.sched_priority = std::min(clamped, sched_get_priority_max(SCHED_FIFO));
  HostService got = HostService::Ordinary;
  if (pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0) {
    got = HostService::RealTime;
  } else if (setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), kRaisedNice) == 0) {
    got = HostService::Raised;
  }
  lastService = got;
  return got;
}

HostService LastHostService() { return lastService.load(); }

}  // namespace kernel
