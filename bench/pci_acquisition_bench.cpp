// A free-running acquisition at the Ostrane/2000's top rate through the
// driver alone: the simulated board's pacer and bus-master DMA into the
// driver's ring, the driver's thread copying whole scans into a caller
// buffer, the caller polling the status. Once in real time and once with
// host time 100 times faster, where the driver's CPU cost is the limit.
// A board slower than the scaled clock (as under the sanitizers) falls
// behind it and catches up a bounded amount per register access, so the
// run still ends, only later.
#include <benchmark/benchmark.h>
#include <time.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "driver_contract/command_codes.h"
#include "driver_contract/command_record.h"
#include "driver_contract/command_views.h"
#include "driver_contract/scan_entry.h"
#include "driver_runs.h"
#include "drivers/pci/driver.h"
#include "kernel/caller_buffers.h"
#include "kernel/client.h"
#include "kernel/clock.h"
#include "kernel/service.h"
#include "sim/machine.h"
#include "sim/ostrane2000.h"
#include "testing/driver_machine.h"

namespace {

using driver_contract::AdcConfig;
using driver_contract::AdcStart;
using driver_contract::AdcStatus;
using driver_contract::AdcStatusChange;
using driver_contract::Command;
using driver_contract::CommandRecord;

// The top rate: one channel at the internal clock's shortest period.
constexpr std::uint32_t kPeriodNs = 5'000;  // 200,000 samples/s
constexpr std::uint32_t kSamplesPerRun = 200'000;
constexpr std::uint32_t kChannel = 0;
constexpr std::uint32_t kGain = 1;
constexpr std::uint32_t kBipolar = 2;
constexpr auto kRunBound = std::chrono::seconds(10);  // real time; a run is 1 s at 1x

using driver_bench::processCpuNs;

// A temporary registry and runtime folder, a bus with one simulated board,
// the OSTRNE2K driver started and board 0 open; all removed at the end.
class OpenBoard {
 public:
  OpenBoard() {
    // The board plugs into the bare bus of a machine with nothing installed.
    if (!rig_.install(sim::MachineDescription{}).empty()) return;
    board_ = std::make_unique<sim::Ostrane2000Board>(rig_.machine().bus(), sim::Ostrane2000Config{});
    if (rig_.startDriver(drivers::pci::kServiceName, drivers::pci::OstraneDriverEntry) != STATUS_SUCCESS) return;
    handle_ = rig_.open("ostrne2K0");
  }
  // The driver stops before the board goes.
  ~OpenBoard() { rig_.stop(); }
  OpenBoard(const OpenBoard&) = delete;
  OpenBoard& operator=(const OpenBoard&) = delete;

  bool ok() const { return handle_ != kernel::INVALID_HANDLE_VALUE; }

  // The record as the driver returned it; error 0xFFFFFFFF when the request failed.
  CommandRecord send(Command command, CommandRecord record = {}) {
    DWORD returned = 0;
    const BOOL done = kernel::DeviceIoControl(handle_, driver_contract::commandCode(command), record.word.data(),
                                              driver_contract::kRecordBytes, record.word.data(),
                                              driver_contract::kRecordBytes, &returned, nullptr);
    if (!done || returned != driver_contract::kRecordBytes) record.errorCode() = 0xFFFFFFFF;
    return record;
  }

  // One channel at the top rate, stopping after `samples`; the error number.
  std::uint32_t configure(std::uint32_t samples) {
    driver_contract::ScanEntry entry{kChannel, kGain, kBipolar};
    kernel::ScopedCallerBuffer list(&entry, sizeof entry);
    CommandRecord record;
    record[AdcConfig::postCount] = samples;
    record[AdcConfig::periodMs] = 0;
    record[AdcConfig::periodNs] = kPeriodNs;
    record[AdcConfig::scanSequence] = list.address();
    record[AdcConfig::chanCount] = 1;
    record = send(Command::ADC_CONFIG, record);
    if (record.errorCode() != 0) return record.errorCode();
    // The driver rewrites the period with what it will use.
    return record[AdcConfig::periodMs] == 0 && record[AdcConfig::periodNs] == kPeriodNs ? 0 : 0xFFFFFFFE;
  }

  // Ends the transfer and the acquisition after a failed run.
  void halt() {
    send(Command::ADC_STOP);
    send(Command::ADC_DISARM);
  }

  // ADC_STATUS until the acquisition is no longer active or the bound passes.
  CommandRecord waitInactive() {
    const auto deadline = std::chrono::steady_clock::now() + kRunBound;
    CommandRecord status;
    do {
      CommandRecord wait;
      wait[AdcStatusChange::timeoutMs] = 20;  // ms of host time
      send(Command::ADC_STATUS_CHG, wait);
      status = send(Command::ADC_STATUS);
      if ((status[AdcStatus::status] & 1) == 0 || status.errorCode() != 0) return status;
    } while (std::chrono::steady_clock::now() < deadline);
    status.errorCode() = 0xFFFFFFFD;  // still active
    return status;
  }

 private:
  test_support::DriverMachine rig_{"pci-acquisition-bench"};
  std::unique_ptr<sim::Ostrane2000Board> board_;
  HANDLE handle_ = kernel::INVALID_HANDLE_VALUE;
};

// Restores real time however the benchmark ends.
class TimeScale {
 public:
  explicit TimeScale(double scale) { kernel::SetTimeScale(scale); }
  ~TimeScale() { kernel::SetTimeScale(1.0); }
  TimeScale(const TimeScale&) = delete;
  TimeScale& operator=(const TimeScale&) = delete;
};

void BM_FreeRunningAcquisition(benchmark::State& state, double timeScale) {
  // Declared before the board: the driver's thread must never outlive the
  // buffer it copies into.
  std::vector<std::uint16_t> samples(kSamplesPerRun);
  kernel::ScopedCallerBuffer buffer(samples.data(), samples.size() * 2);
  OpenBoard board;
  if (!board.ok()) {
    state.SkipWithError("board 0 did not open");
    return;
  }
  if (board.configure(kSamplesPerRun) != 0) {
    state.SkipWithError("ADC_CONFIG refused the top rate");
    return;
  }
  TimeScale scale(timeScale);
  CommandRecord start;
  start[AdcStart::bufferSamples] = kSamplesPerRun;
  start[AdcStart::buffer] = buffer.address();

  std::int64_t cpuNs = 0;
  for (auto _ : state) {
    const std::int64_t cpuBefore = processCpuNs();
    if (board.send(Command::ADC_ARM).errorCode() != 0 || board.send(Command::ADC_START, start).errorCode() != 0) {
      board.halt();
      state.SkipWithError("ADC_ARM or ADC_START failed");
      return;
    }
    const CommandRecord status = board.waitInactive();
    cpuNs += processCpuNs() - cpuBefore;
    if (status.errorCode() != 0 || status[AdcStatus::transferred] != kSamplesPerRun) {
      board.halt();
      state.SkipWithError(("run ended with error " + std::to_string(status.errorCode()) + " after " +
                           std::to_string(status[AdcStatus::transferred]) + " samples")
                              .c_str());
      return;
    }
  }
  if (samples.front() != sim::defaultInputLevel(kChannel) || samples.back() != sim::defaultInputLevel(kChannel)) {
    state.SkipWithError("the buffer does not hold the channel's level");
    return;
  }
  const double total = static_cast<double>(state.iterations()) * kSamplesPerRun;
  state.SetItemsProcessed(static_cast<std::int64_t>(total));
  state.counters["cpu_ns_per_sample"] = benchmark::Counter(static_cast<double>(cpuNs) / total);
  state.counters["board_rate"] = benchmark::Counter(1e9 / kPeriodNs);
  state.counters["time_scale"] = benchmark::Counter(timeScale);
}

BENCHMARK_CAPTURE(BM_FreeRunningAcquisition, realtime, 1.0)
    ->Iterations(3)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FreeRunningAcquisition, timescale_100x, 100.0)
    ->Iterations(20)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
