// A two-channel Pelmora/2000 run at the unit's top rate (two plain entries,
// 10 us a scan: 200,000 samples/s) through the PELMR2K module and the
// simulated unit: on the parallel port in SPP (mode 1) and ECP (mode 5),
// and over the network. Reports the samples per second the driver delivered
// and the process CPU per sample. A link slower than the unit overruns the
// FIFO: the run then ends with error 5, which the "overrun" counter shows,
// and the rate is what arrived before it.
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "driver_contract/command_codes.h"
#include "driver_contract/command_record.h"
#include "driver_contract/command_views.h"
#include "driver_contract/scan_entry.h"
#include "driver_runs.h"
#include "kernel/caller_buffers.h"
#include "kernel/client.h"
#include "kernel/service.h"
#include "sim/machine.h"
#include "sim/pelmora2000.h"
#include "testing/driver_machine.h"

namespace {

using driver_contract::AdcConfig;
using driver_contract::AdcStart;
using driver_contract::Command;
using driver_contract::CommandRecord;

constexpr char kService[] = "PELMR2K";
constexpr std::uint32_t kTopRatePeriodNs = 10'000;  // two entries at 5 us each
constexpr std::uint32_t kMaxSamplesPerRun = 40'000;

// About two seconds of the unit's samples, at most kMaxSamplesPerRun.
std::uint32_t samplesFor(std::uint32_t periodNs) {
  const std::uint64_t twoSeconds = 2ull * 2'000'000'000ull / periodNs;
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(twoSeconds & ~1ull, kMaxSamplesPerRun));
}
constexpr std::uint32_t kNetworkPair = 3;  // away from the tests' pair 1
constexpr auto kRunBound = std::chrono::seconds(20);
constexpr std::uint16_t kLevel0 = 0x1234;
constexpr std::uint16_t kLevel1 = 0x5678;

void setDword(const std::string& key, const char* name, std::uint32_t value) {
  test_support::SetMachineDword(key, name, value);
}

// A temporary registry and runtime folder, a machine with the unit on
// parallel port 0 and on the network, the module started and unit 0 open
// with the given protocol.
class OpenUnit {
 public:
  explicit OpenUnit(std::uint32_t protocol) {
    const std::string key = "SYSTEM\\CurrentControlSet\\Services\\vorq\\PELMR2K0";
    setDword(key, "Protocol", protocol);
    setDword(key, "BasePortAddress", 0);
    setDword(key, "DMAChannel", 0x0100007F);
    setDword(key, "InterruptLevel", kNetworkPair);
    sim::MachineDescription description;
    description.name = "pelmora-bench";
    sim::DeviceDescription parallel;
    parallel.kind = sim::kPelmora2000Kind;
    description.parallelPorts.push_back({sim::ParallelPortConfig{}, parallel});
    sim::DeviceDescription network;
    network.kind = sim::kPelmora2000NetworkKind;
    network.settings = {{"pair", std::to_string(kNetworkPair)}};
    description.devices.push_back(network);
    if (!rig_.install(description).empty()) return;
    for (sim::Pelmora2000* unit : units()) {
      unit->setInputSignal(0, sim::InputSignal{sim::InputSignal::Kind::Level, kLevel0});
      unit->setInputSignal(1, sim::InputSignal{sim::InputSignal::Kind::Level, kLevel1});
    }
    if (rig_.startDriver(kService) != STATUS_SUCCESS) return;
    handle_ = rig_.open("PELMR2K0");
  }
  OpenUnit(const OpenUnit&) = delete;
  OpenUnit& operator=(const OpenUnit&) = delete;

  bool ok() const { return handle_ != kernel::INVALID_HANDLE_VALUE; }

  CommandRecord send(Command command, CommandRecord record = {}) {
    DWORD returned = 0;
    const BOOL done = kernel::DeviceIoControl(handle_, driver_contract::commandCode(command), record.word.data(),
                                              driver_contract::kRecordBytes, record.word.data(),
                                              driver_contract::kRecordBytes, &returned, nullptr);
    if (!done || returned != driver_contract::kRecordBytes) record.errorCode() = 0xFFFFFFFF;
    return record;
  }

  std::uint32_t configure(std::uint32_t periodNs, std::uint32_t samples) {
    std::vector<driver_contract::ScanEntry> entries = {{0, 1, driver_contract::ScanEntry::kBipolar},
                                                       {1, 1, driver_contract::ScanEntry::kBipolar}};
    kernel::ScopedCallerBuffer list(entries.data(), entries.size() * sizeof(driver_contract::ScanEntry));
    CommandRecord record;
    record[AdcConfig::postCount] = samples;
    record[AdcConfig::periodMs] = periodNs / 1'000'000;
    record[AdcConfig::periodNs] = periodNs % 1'000'000;
    record[AdcConfig::scanSequence] = list.address();
    record[AdcConfig::chanCount] = 2;
    return send(Command::ADC_CONFIG, record).errorCode();
  }


 private:
  std::vector<sim::Pelmora2000*> units() {
    std::vector<sim::Pelmora2000*> found;
    if (auto* unit = dynamic_cast<sim::Pelmora2000*>(rig_.machine().unitOn(0))) found.push_back(unit);
    for (const auto& device : rig_.machine().devices()) {
      if (auto* unit = dynamic_cast<sim::Pelmora2000*>(device.get())) found.push_back(unit);
    }
    return found;
  }

  test_support::DriverMachine rig_{"pelmora-bench"};
  HANDLE handle_ = kernel::INVALID_HANDLE_VALUE;
};

void BM_TwoChannelRun(benchmark::State& state, std::uint32_t protocol, std::uint32_t periodNs) {
  const std::uint32_t perRun = samplesFor(periodNs);
  std::vector<std::uint16_t> samples(perRun);
  kernel::ScopedCallerBuffer buffer(samples.data(), samples.size() * 2);
  OpenUnit unit(protocol);
  if (!unit.ok()) {
    state.SkipWithError("unit 0 did not open");
    return;
  }
  if (unit.configure(periodNs, perRun) != 0) {
    state.SkipWithError("ADC_CONFIG refused the period");
    return;
  }
  CommandRecord start;
  start[AdcStart::bufferSamples] = perRun;
  start[AdcStart::buffer] = buffer.address();
  driver_bench::RunTotals totals;
  if (!driver_bench::MeasureRuns(state, unit, start, kRunBound, totals)) return;
  if (totals.delivered > 0 && (samples[0] != kLevel0 || samples[1] != kLevel1)) {
    state.SkipWithError("the buffer does not hold the channels' levels");
    return;
  }
  driver_bench::ReportRuns(state, totals, "unit_rate", 2e9 / periodNs);
}

// The top rate on each link; the parallel modes also at a rate they keep up with.
BENCHMARK_CAPTURE(BM_TwoChannelRun, spp_top, 1u, kTopRatePeriodNs)
    ->Iterations(2)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TwoChannelRun, ecp_top, 5u, kTopRatePeriodNs)
    ->Iterations(2)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TwoChannelRun, network_top, 7u, kTopRatePeriodNs)
    ->Iterations(2)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TwoChannelRun, spp_1ms, 1u, 1'000'000u)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TwoChannelRun, ecp_100us, 5u, 100'000u)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
