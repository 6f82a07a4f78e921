// The FIFO families at 80% of their top rate: the older Pelmora unit over
// EPP, the Ostrane ISA board (DMA channel 5, as the default machine has it)
// and the PC card, each running two inputs at 25 us a scan (their top is
// 10 us an input) into a cycling buffer. A family holds a run when the run
// lasts its time without an overrun; the figure asked of each family is 10
// runs of 60 s held on a quiet host.
//
//   busy_host_run_bench [--family=pelmora|isa|pccard|all] [--runs=N]
//                       [--seconds=S] [--spinners=K] [benchmark flags]
//
// Defaults: all families, 10 runs, 60 s, no spinners (threads that keep
// cores busy beside the runs, to load the host on purpose). Counters per
// family: runs, held, overruns, first_overrun_s (the earliest second a run
// overran, 0 when none did), samples_per_s, margin_ms (how long the FIFO
// holds from its service mark to full at this pace, on the ISA board how
// long its DMA ring holds), the service's lateness
// per block from the hardware's side (late_p50_ms, late_p99_ms,
// late_max_ms: how far past the mark the FIFO had filled when the driver
// served it), blocks, probe_late_max_ms and probe_beyond_margin (how late a
// thread beside the runs that sleeps 1 ms at a time woke at worst, and how
// often later than the margin), and host_service (what the host could give the
// driver's threads: 0 ordinary, 1 a raised share).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "driver_contract/command_codes.h"
#include "driver_contract/command_record.h"
#include "driver_contract/command_views.h"
#include "driver_contract/pccard_interface.h"
#include "driver_contract/scan_entry.h"
#include "kernel/caller_buffers.h"
#include "kernel/client.h"
#include "kernel/host_priority.h"
#include "kernel/pnp.h"
#include "kernel/service.h"
#include "sim/isa_board.h"
#include "sim/machine.h"
#include "sim/parallel_acq_unit.h"
#include "sim/pc_card.h"
#include "testing/driver_machine.h"

namespace {

using driver_contract::Command;
using driver_contract::CommandRecord;
using namespace driver_contract::record_views;

constexpr std::uint32_t kScanPeriodNs = 25'000;  // 80% of 20 us, two inputs at 10 us each
constexpr double kSamplesPerSecond = 2 * 1e9 / kScanPeriodNs;
constexpr std::uint32_t kContinuous = 2;
constexpr std::uint32_t kCycle = 1;
constexpr std::uint32_t kOverrun = 5;
constexpr std::uint32_t kBufferSamples = 1u << 20;
constexpr auto kStatusEvery = std::chrono::milliseconds(100);

struct Options {
  std::string family = "all";
  int runs = 10;
  double seconds = 60;
  unsigned spinners = 0;
};
Options options;

void setDword(const std::string& key, const char* name, std::uint32_t value) {
  test_support::SetMachineDword(key, name, value);
}

struct Family {
  const char* name;
  const char* service;
  std::string (*link)();  // what the client opens, after "\\\\.\\"
  // The FIFO level at which the driver is asked to serve it.
  double markSamples;
  // What the run may fill beyond the service mark before it overruns: the
  // FIFO's rest, or on the ISA board the DMA ring its channel fills.
  double marginSamples;
  std::vector<std::uint32_t> (*takeServicePeaks)(sim::Machine& machine);
};

template <class Model>
Model* deviceOf(sim::Machine& machine) {
  for (const auto& model : machine.devices()) {
    if (auto* device = dynamic_cast<Model*>(model.get())) return device;
  }
  return nullptr;
}

const Family kFamilies[] = {
    {"pelmora_epp", "PELMR", [] { return std::string("PELMR0"); }, 2048, 2048,
     [](sim::Machine& machine) {
       auto* unit = dynamic_cast<sim::ParallelAcqUnit*>(machine.unitOn(0));
       return unit != nullptr ? unit->takeServicePeaks() : std::vector<std::uint32_t>{};
     }},
    // DMA empties the FIFO as it fills (its lateness stays near 0); the
    // driver takes the samples from the 64 KB ring, which laps after 32,768.
    {"isa_board", "OSTRNE", [] { return std::string("ostrne0"); }, 1024, 32768,
     [](sim::Machine& machine) {
       auto* board = deviceOf<sim::OstraneIsaBoard>(machine);
       return board != nullptr ? board->takeServicePeaks() : std::vector<std::uint32_t>{};
     }},
    // The NT driver's thresholds: served from a quarter of the FIFO on.
    {"pccard", "Vyxpcc",
     [] {
       return kernel::DeviceInterfaceName("PCMCIA", sim::pcCardDeviceId(10, 0xA50C), 1,
                                          driver_contract::pccard::kCardInterfaceClass);
     },
     512, 1536,
     [](sim::Machine& machine) {
       auto* card = deviceOf<sim::PcCard>(machine);
       return card != nullptr ? card->takeServicePeaks() : std::vector<std::uint32_t>{};
     }},
};

// A temporary registry and runtime folder, a machine with a Pelmora unit
// on port 0 (EPP), the ISA board at 0x300 on DMA channel 5 and a PC card in
// socket 0, the family's driver started and its device open.
class OpenDevice {
 public:
  explicit OpenDevice(const Family& family) {
    const std::string unit = "SYSTEM\\CurrentControlSet\\Services\\vorq\\pelmr0";
    setDword(unit, "BasePortAddress", 0);
    setDword(unit, "Protocol", 3);
    setDword(unit, "DeviceType", 3);
    const std::string board = "SYSTEM\\CurrentControlSet\\Services\\vorq\\ostrne0";
    setDword(board, "BasePortAddress", 0x300);
    setDword(board, "DeviceType", 7);
    setDword(board, "InterruptLevel", 5);
    setDword(board, "DMAChannel", 5);
    sim::MachineDescription description;
    description.name = "busy-host-bench";
    sim::DeviceDescription pelmora;
    pelmora.kind = sim::kPelmoraUnitKind;
    description.parallelPorts.push_back({sim::ParallelPortConfig{}, pelmora});
    sim::DeviceDescription isa;
    isa.kind = sim::kOstraneIsaKind;
    description.devices.push_back(isa);
    description.devices.push_back(sim::DeviceDescription{sim::kPcCardKind, {{"socket", "0"}}, {}, {}});
    if (!rig_.install(description).empty() || rig_.startDriver(family.service) != STATUS_SUCCESS) return;
    handle_ = rig_.open(family.link());
  }
  OpenDevice(const OpenDevice&) = delete;
  OpenDevice& operator=(const OpenDevice&) = delete;

  bool ok() const { return handle_ != kernel::INVALID_HANDLE_VALUE; }
  sim::Machine& machine() { return rig_.machine(); }

  CommandRecord send(Command command, CommandRecord record = {}) {
    DWORD returned = 0;
    const BOOL done = kernel::DeviceIoControl(handle_, driver_contract::commandCode(command), record.word.data(),
                                              driver_contract::kRecordBytes, record.word.data(),
                                              driver_contract::kRecordBytes, &returned, nullptr);
    if (!done) record.errorCode() = 0xFFFFFFFF;
    return record;
  }

  // Two inputs, continuous, at 25 us a scan.
  std::uint32_t configure() {
    std::vector<driver_contract::ScanEntry> entries = {{0, 0, 0, 0}, {1, 0, 0, 0}};
    kernel::ScopedCallerBuffer list(entries.data(), entries.size() * sizeof(driver_contract::ScanEntry));
    CommandRecord record;
    record[AdcConfig::acqMode] = kContinuous;
    record[AdcConfig::postCount] = 2;
    record[AdcConfig::periodMs] = 0;
    record[AdcConfig::periodNs] = kScanPeriodNs;
    record[AdcConfig::scanSequence] = list.address();
    record[AdcConfig::chanCount] = 2;
    return send(Command::ADC_CONFIG, record).errorCode();
  }

 private:
  test_support::DriverMachine rig_{"busy-host-bench"};
  HANDLE handle_ = kernel::INVALID_HANDLE_VALUE;
};

// Ordinary threads that keep their cores busy until told to stop.
class Spinners {
 public:
  explicit Spinners(unsigned count) {
    for (unsigned i = 0; i < count; ++i) {
      threads_.emplace_back([this] {
        std::uint64_t x = 0;
        while (!stop_.load(std::memory_order_relaxed)) x = x * 6364136223846793005ull + 1;
        sink_.fetch_add(x, std::memory_order_relaxed);
      });
    }
  }
  ~Spinners() {
    stop_ = true;
    for (std::thread& t : threads_) t.join();
  }
  Spinners(const Spinners&) = delete;
  Spinners& operator=(const Spinners&) = delete;

 private:
  std::atomic<bool> stop_{false};
  std::atomic<std::uint64_t> sink_{0};
  std::vector<std::thread> threads_;
};

// What the host does to a thread that only sleeps: one beside the runs
// sleeps 1 ms over and over and keeps how late it woke, the latency any
// service thread of the host may meet whatever the driver does.
class SleepProbe {
 public:
  explicit SleepProbe(double boundMs) : boundMs_(boundMs) {
    thread_ = std::thread([this] {
      while (!stop_.load(std::memory_order_relaxed)) {
        const auto asked = std::chrono::steady_clock::now() + std::chrono::milliseconds(1);
        std::this_thread::sleep_until(asked);
        const double late = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - asked).count();
        maxMs_ = std::max(maxMs_.load(), late);
        if (late > boundMs_) ++beyondBound_;
      }
    });
  }
  ~SleepProbe() {
    stop_ = true;
    thread_.join();
  }
  SleepProbe(const SleepProbe&) = delete;
  SleepProbe& operator=(const SleepProbe&) = delete;

  double maxMs() const { return maxMs_; }
  int beyondBound() const { return beyondBound_; }

 private:
  const double boundMs_;
  std::atomic<bool> stop_{false};
  std::atomic<double> maxMs_{0};
  std::atomic<int> beyondBound_{0};
  std::thread thread_;
};

// Milliseconds past the mark at which a block was served, at this pace.
double lateMs(std::uint32_t peak, const Family& family) {
  return std::max(0.0, (peak - family.markSamples) / kSamplesPerSecond * 1e3);
}

double quantile(std::vector<double> values, double q) {
  if (values.empty()) return 0;
  const std::size_t at = std::min(values.size() - 1, static_cast<std::size_t>(q * static_cast<double>(values.size())));
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(at), values.end());
  return values[at];
}

void BM_BusyHostRun(benchmark::State& state, const Family& family) {
  std::vector<std::uint16_t> samples(kBufferSamples);
  kernel::ScopedCallerBuffer buffer(samples.data(), samples.size() * 2);
  OpenDevice device(family);
  if (!device.ok()) {
    state.SkipWithError("the device did not open");
    return;
  }
  if (const std::uint32_t error = device.configure(); error != 0) {
    state.SkipWithError(("ADC_CONFIG refused the run with error " + std::to_string(error)).c_str());
    return;
  }
  CommandRecord start;
  start[AdcStart::bufferSamples] = kBufferSamples;
  start[AdcStart::flags] = kCycle;
  start[AdcStart::buffer] = buffer.address();
  int held = 0;
  int overruns = 0;
  double firstOverrun = 0;
  double delivered = 0;
  double elapsed = 0;
  std::vector<double> late;
  const double marginMs = family.marginSamples / kSamplesPerSecond * 1e3;
  double probeMaxMs = 0;
  int probeBeyondMargin = 0;
  for (auto _ : state) {
    const Spinners spinners(options.spinners);
    const SleepProbe probe(marginMs);
    for (int run = 0; run < options.runs; ++run) {
      family.takeServicePeaks(device.machine());  // the previous run's
      if (device.send(Command::ADC_ARM).errorCode() != 0 || device.send(Command::ADC_START, start).errorCode() != 0) {
        state.SkipWithError("ADC_ARM or ADC_START failed");
        return;
      }
      const auto begin = std::chrono::steady_clock::now();
      const auto end = begin + std::chrono::duration<double>(options.seconds);
      CommandRecord status;
      do {
        std::this_thread::sleep_for(kStatusEvery);
        status = device.send(Command::ADC_STATUS);
      } while (status.errorCode() == 0 && status[AdcStatus::status] != 0 && std::chrono::steady_clock::now() < end);
      const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
      delivered += status[AdcStatus::transferred];
      elapsed += seconds;
      device.send(Command::ADC_STOP);
      device.send(Command::ADC_DISARM);
      for (std::uint32_t peak : family.takeServicePeaks(device.machine())) late.push_back(lateMs(peak, family));
      if (status.errorCode() == kOverrun) {
        ++overruns;
        firstOverrun = firstOverrun == 0 ? seconds : std::min(firstOverrun, seconds);
      } else if (status.errorCode() != 0) {
        state.SkipWithError(("the run ended with error " + std::to_string(status.errorCode())).c_str());
        return;
      } else {
        ++held;
      }
    }
    probeMaxMs = std::max(probeMaxMs, probe.maxMs());
    probeBeyondMargin += probe.beyondBound();
  }
  state.counters["runs"] = benchmark::Counter(options.runs);
  state.counters["held"] = benchmark::Counter(held);
  state.counters["overruns"] = benchmark::Counter(overruns);
  state.counters["first_overrun_s"] = benchmark::Counter(firstOverrun);
  state.counters["samples_per_s"] = benchmark::Counter(elapsed > 0 ? delivered / elapsed : 0);
  state.counters["margin_ms"] = benchmark::Counter(marginMs);
  state.counters["blocks"] = benchmark::Counter(static_cast<double>(late.size()));
  state.counters["late_p50_ms"] = benchmark::Counter(quantile(late, 0.5));
  state.counters["late_p99_ms"] = benchmark::Counter(quantile(late, 0.99));
  state.counters["late_max_ms"] = benchmark::Counter(late.empty() ? 0 : *std::max_element(late.begin(), late.end()));
  state.counters["probe_late_max_ms"] = benchmark::Counter(probeMaxMs);
  state.counters["probe_beyond_margin"] = benchmark::Counter(probeBeyondMargin);
  state.counters["host_service"] = benchmark::Counter(static_cast<double>(kernel::LastHostService()));
}

// Takes this program's own flags out of argv, leaving the benchmark flags.
bool takeOptions(int& argc, char** argv) {
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const auto value = [&](const char* name) -> const char* {
      const std::string prefix = std::string("--") + name + "=";
      return arg.rfind(prefix, 0) == 0 ? argv[i] + prefix.size() : nullptr;
    };
    if (const char* v = value("family")) {
      options.family = v;
    } else if (const char* v = value("runs")) {
      options.runs = std::max(1, std::atoi(v));
    } else if (const char* v = value("seconds")) {
      options.seconds = std::atof(v);
      if (!(options.seconds > 0)) return false;
    } else if (const char* v = value("spinners")) {
      options.spinners = static_cast<unsigned>(std::max(0, std::atoi(v)));
    } else {
      argv[kept++] = argv[i];
    }
  }
  argc = kept;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (!takeOptions(argc, argv)) {
    std::fprintf(stderr, "busy_host_run_bench: --seconds wants a positive number\n");
    return 2;
  }
  bool any = false;
  for (const Family& family : kFamilies) {
    const std::string name = family.name;
    if (options.family != "all" && name.rfind(options.family, 0) != 0) continue;
    any = true;
    benchmark::RegisterBenchmark((name + "_80pct").c_str(), [&family](benchmark::State& state) {
      BM_BusyHostRun(state, family);
    })->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
  }
  if (!any) {
    std::fprintf(stderr, "busy_host_run_bench: --family is pelmora, isa, pccard or all\n");
    return 2;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
