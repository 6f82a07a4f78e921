// The system parallel-port driver, as the unit drivers use it through its
// internal requests: one device "\Device\ParallelPortN" per port of the
// machine (N from 0), port information, more port information, allocation
// with a time-out, free, and the number of waiters.
//
// A port is exclusive across processes: the allocation is a lock file in
// the user's runtime folder (kernel::CrossProcessLock), named by the port's
// base address, released by free(), by the driver's destruction, or by the
// end of the process.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/nt_types.h"
#include "kernel/parallel_port.h"
#include "kernel/private_folder.h"

namespace sim {

class ParallelPort;

// The requests' codes and answers are the host's (kernel/parallel_port.h).

enum class AllocateResult { Allocated, TimedOut, Cancelled, NoSuchPort, Failed };

class ParallelPortDriver {
 public:
  // Port N of the list is "\Device\ParallelPortN". The ports must outlive
  // the driver. The locks live in lockFolder, by default the runtime folder
  // (kernel::LockFolder()); without a usable folder no port can be
  // allocated.
  explicit ParallelPortDriver(std::vector<ParallelPort*> ports, const std::filesystem::path& lockFolder = {});
  ParallelPortDriver(std::vector<ParallelPort*> ports, kernel::PrivateFolder lockFolder);
  ~ParallelPortDriver();
  ParallelPortDriver(const ParallelPortDriver&) = delete;
  ParallelPortDriver& operator=(const ParallelPortDriver&) = delete;

  std::size_t portCount() const { return ports_.size(); }
  ParallelPort& port(std::size_t index) const;
  static std::string deviceName(std::size_t index);
  // The port a device name names ("\Device\ParallelPort0"; case does not
  // matter, as for every object name), or nullopt.
  std::optional<std::size_t> portByDeviceName(std::string_view name) const;

  // False for a port that does not exist.
  bool portInformation(std::size_t index, ParallelPortInformation& info);
  bool moreInformation(std::size_t index, MoreParallelPortInformation& info) const;

  // Waits up to `timeout` (real time; the host converts its own time-outs
  // with kernel::ToRealDuration) for the port to be free, in this or any
  // other process, and takes it. A stop request ends the wait early, so a
  // request whose caller gave up does not complete later.
  AllocateResult allocate(std::size_t index, std::chrono::nanoseconds timeout, std::stop_token stop = {});
  // Takes the port when it is free now.
  bool tryAllocate(std::size_t index);
  // Gives the port back when this driver holds it.
  void free(std::size_t index);
  bool holds(std::size_t index) const;
  // Allocations waiting for the port, in every process.
  ULONG numberOfWaiters(std::size_t index) const;

  const kernel::PrivateFolder& lockFolder() const { return lockFolder_; }

 private:
  struct Port;

  bool tryAllocateLocked(Port& port);

  kernel::PrivateFolder lockFolder_;
  std::vector<std::unique_ptr<Port>> ports_;
  mutable std::mutex lock_;
  std::condition_variable_any freed_;
  std::uint64_t frees_ = 0;  // wakes this process's waiters
};

}  // namespace sim
