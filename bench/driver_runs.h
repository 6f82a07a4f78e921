// What the driver benchmarks share: the process's CPU clock, and armed runs
// measured one per iteration (samples delivered, wall time, CPU time,
// overruns), with the counters every such benchmark reports.
#pragma once

#include <benchmark/benchmark.h>
#include <time.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "driver_contract/command_codes.h"
#include "driver_contract/command_record.h"
#include "driver_contract/command_views.h"

namespace driver_bench {

inline std::int64_t processCpuNs() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

struct RunTotals {
  std::int64_t cpuNs = 0;
  double delivered = 0;
  double seconds = 0;
  int overruns = 0;
};

// ADC_STATUS until the transfer has stopped or `bound` passes (then the
// record's error is 0xFFFFFFFD). `Device` offers send(Command[, record]).
template <class Device>
driver_contract::CommandRecord WaitStopped(Device& device, std::chrono::milliseconds bound) {
  using driver_contract::Command;
  using driver_contract::record_views::AdcStatus;
  using driver_contract::record_views::AdcStatusChange;
  const auto deadline = std::chrono::steady_clock::now() + bound;
  driver_contract::CommandRecord status;
  do {
    driver_contract::CommandRecord wait;
    wait[AdcStatusChange::timeoutMs] = 20;
    device.send(Command::ADC_STATUS_CHG, wait);
    status = device.send(Command::ADC_STATUS);
    if (status[AdcStatus::status] == 0 || status.errorCode() != 0) return status;
  } while (std::chrono::steady_clock::now() < deadline);
  status.errorCode() = 0xFFFFFFFD;
  return status;
}

template <class Device>
void Halt(Device& device) {
  device.send(driver_contract::Command::ADC_STOP);
  device.send(driver_contract::Command::ADC_DISARM);
}

// Arms and starts `device` once per iteration and waits (at most `bound`)
// for the run to end (error 5, an overrun, is counted, any other error ends
// the benchmark).
template <class Device>
bool MeasureRuns(benchmark::State& state, Device& device, const driver_contract::CommandRecord& start,
                 std::chrono::milliseconds bound, RunTotals& totals) {
  using driver_contract::Command;
  using driver_contract::record_views::AdcStatus;
  for (auto _ : state) {
    const std::int64_t cpuBefore = processCpuNs();
    const auto wallBefore = std::chrono::steady_clock::now();
    if (device.send(Command::ADC_ARM).errorCode() != 0 || device.send(Command::ADC_START, start).errorCode() != 0) {
      Halt(device);
      state.SkipWithError("ADC_ARM or ADC_START failed");
      return false;
    }
    const driver_contract::CommandRecord status = WaitStopped(device, bound);
    totals.seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
    totals.cpuNs += processCpuNs() - cpuBefore;
    totals.delivered += status[AdcStatus::transferred];
    if (status.errorCode() == 5) ++totals.overruns;
    if (status.errorCode() != 0 && status.errorCode() != 5) {
      Halt(device);
      state.SkipWithError(("run ended with error " + std::to_string(status.errorCode())).c_str());
      return false;
    }
    Halt(device);
  }
  return true;
}

// Samples delivered, per second and per CPU nanosecond, the device's rate and the overruns.
inline void ReportRuns(benchmark::State& state, const RunTotals& totals, const char* rateName, double rate) {
  state.SetItemsProcessed(static_cast<std::int64_t>(totals.delivered));
  state.counters["samples_per_s"] = benchmark::Counter(totals.seconds > 0 ? totals.delivered / totals.seconds : 0);
  state.counters["cpu_ns_per_sample"] =
      benchmark::Counter(totals.delivered > 0 ? totals.cpuNs / totals.delivered : 0);
  state.counters[rateName] = benchmark::Counter(rate);
  state.counters["overrun"] = benchmark::Counter(totals.overruns);
}

}  // namespace driver_bench
