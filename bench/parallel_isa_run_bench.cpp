// Two-channel runs at each older family's top rate (10 us a sample; 20 us on
// the Kelthorn, a slow model) through its driver module and the simulated
// hardware: a Pelmora unit over EPP, fast EPP and ECP, a Kelthorn unit over
// the byte mode, the Ostrane ISA board by DMA. Reports the samples per
// second the driver delivered and the process CPU per sample; a run that
// overran its FIFO ends with error 5, counted in "overrun".
#include <benchmark/benchmark.h>
#include <time.h>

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
#include "sim/isa_board.h"
#include "sim/machine.h"
#include "sim/parallel_acq_unit.h"
#include "testing/driver_machine.h"

namespace {

using driver_contract::AdcConfig;
using driver_contract::AdcStart;
using driver_contract::Command;
using driver_contract::CommandRecord;

constexpr std::uint32_t kSamplesPerRun = 40'000;
constexpr auto kRunBound = std::chrono::seconds(30);

// One family's device as the benchmark opens it.
struct Family {
  const char* service;
  const char* key;   // under the services key
  const char* link;  // \\.\<link>
  std::uint32_t protocol;
  std::uint32_t deviceType;
  std::uint32_t periodNs;  // a scan of two channels at the top rate
};

// A temporary registry and runtime folder, a machine with a Pelmora unit on
// port 0, a Kelthorn unit on port 1 and the ISA board, the family's module
// started and its device open.
class OpenDevice {
 public:
  explicit OpenDevice(const Family& family) : family_(family) {
    const std::string key = std::string("SYSTEM\\CurrentControlSet\\Services\\") + family.key;
    const bool board = family.protocol == 0;
    test_support::SetMachineDword(key, "BasePortAddress", board ? 0x300 : (family.deviceType == 13 ? 1 : 0));
    test_support::SetMachineDword(key, "Protocol", family.protocol);
    test_support::SetMachineDword(key, "DeviceType", family.deviceType);
    test_support::SetMachineDword(key, "InterruptLevel", 5);
    test_support::SetMachineDword(key, "DMAChannel", 5);
    sim::MachineDescription description;
    description.name = "parallel-isa-bench";
    sim::DeviceDescription pelmora;
    pelmora.kind = sim::kPelmoraUnitKind;
    sim::DeviceDescription kelthorn;
    kelthorn.kind = sim::kKelthornUnitKind;
    kelthorn.settings = {{"deviceType", "13"}};
    sim::ParallelPortConfig second;
    second.base = 0x278;
    second.irq = 5;
    description.parallelPorts.push_back({sim::ParallelPortConfig{}, pelmora});
    description.parallelPorts.push_back({second, kelthorn});
    sim::DeviceDescription isa;
    isa.kind = sim::kOstraneIsaKind;
    description.devices.push_back(isa);
    if (!rig_.install(description).empty() || rig_.startDriver(family.service) != STATUS_SUCCESS) return;
    handle_ = rig_.open(family.link);
  }
  OpenDevice(const OpenDevice&) = delete;
  OpenDevice& operator=(const OpenDevice&) = delete;

  bool ok() const { return handle_ != kernel::INVALID_HANDLE_VALUE; }

  CommandRecord send(Command command, CommandRecord record = {}) {
    DWORD returned = 0;
    const BOOL done = kernel::DeviceIoControl(handle_, driver_contract::commandCode(command), record.word.data(),
                                              driver_contract::kRecordBytes, record.word.data(),
                                              driver_contract::kRecordBytes, &returned, nullptr);
    if (!done || returned != driver_contract::kRecordBytes) record.errorCode() = 0xFFFFFFFF;
    return record;
  }

  std::uint32_t configure(std::uint32_t samples) {
    std::vector<driver_contract::ScanEntry> entries = {{0, 0, 0, 0}, {1, 0, 0, 0}};
    kernel::ScopedCallerBuffer list(entries.data(), entries.size() * sizeof(driver_contract::ScanEntry));
    CommandRecord record;
    record[AdcConfig::postCount] = samples;
    record[AdcConfig::periodMs] = family_.periodNs / 1'000'000;
    record[AdcConfig::periodNs] = family_.periodNs % 1'000'000;
    record[AdcConfig::scanSequence] = list.address();
    record[AdcConfig::chanCount] = 2;
    return send(Command::ADC_CONFIG, record).errorCode();
  }


 private:
  Family family_;
  test_support::DriverMachine rig_{"parallel-isa-bench"};
  HANDLE handle_ = kernel::INVALID_HANDLE_VALUE;
};

void BM_TwoChannelRun(benchmark::State& state, Family family) {
  std::vector<std::uint16_t> samples(kSamplesPerRun);
  kernel::ScopedCallerBuffer buffer(samples.data(), samples.size() * 2);
  OpenDevice device(family);
  if (!device.ok()) {
    state.SkipWithError("the device did not open");
    return;
  }
  if (device.configure(kSamplesPerRun) != 0) {
    state.SkipWithError("ADC_CONFIG refused the period");
    return;
  }
  CommandRecord start;
  start[AdcStart::bufferSamples] = kSamplesPerRun;
  start[AdcStart::buffer] = buffer.address();
  driver_bench::RunTotals totals;
  if (!driver_bench::MeasureRuns(state, device, start, kRunBound, totals)) return;
  driver_bench::ReportRuns(state, totals, "device_rate", 2e9 / family.periodNs);
}

constexpr Family kPelmoraEpp{"PELMR", "vorq\\pelmr0", "PELMR0", 3, 3, 20'000};
constexpr Family kPelmoraFastEpp{"PELMR", "vorq\\pelmr0", "PELMR0", 4, 3, 20'000};
constexpr Family kPelmoraEcp{"PELMR", "vorq\\pelmr0", "PELMR0", 5, 3, 20'000};
constexpr Family kKelthorn{"KELTHN", "vorq\\kelthn0", "KELTHN1", 2, 13, 40'000};
constexpr Family kIsaBoard{"OSTRNE", "vorq\\ostrne0", "ostrne0", 0, 7, 20'000};

BENCHMARK_CAPTURE(BM_TwoChannelRun, pelmora_epp_top, kPelmoraEpp)->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TwoChannelRun, pelmora_fast_epp_top, kPelmoraFastEpp)
    ->Iterations(2)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TwoChannelRun, pelmora_ecp_top, kPelmoraEcp)->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TwoChannelRun, kelthorn_byte_top, kKelthorn)->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TwoChannelRun, isa_dma_top, kIsaBoard)->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
