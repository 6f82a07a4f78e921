// The FIFO families on a busy desktop: the older Pelmora unit over EPP, the
// Ostrane ISA board and the PC card, each running two inputs at 80% of its
// top rate (25 us a scan) into a cycling buffer for minutes, while as many
// threads as leave three cores free spin beside it. Their FIFOs hold 25 to
// 50 ms at that pace, so any stall of the driver's path longer than that
// overruns; an overrun restarts the run and is counted.
//
// QUENDO_BUSY_SECONDS sets each family's time (default 180); QUENDO_BUSY_SPINNERS
// the spinning threads (default: the cores less three, at least one). The
// counters: overrun, seconds, samples_per_s and host_service (what the host
// could give the driver's threads: 0 ordinary, 1 a raised share, 2 real time).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <cstdint>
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
constexpr std::uint32_t kContinuous = 2;
constexpr std::uint32_t kCycle = 1;
constexpr std::uint32_t kOverrun = 5;
constexpr std::uint32_t kBufferSamples = 1u << 20;
constexpr auto kStatusEvery = std::chrono::milliseconds(100);

double envSeconds() {
  const char* text = std::getenv("QUENDO_BUSY_SECONDS");
  return text != nullptr && std::atof(text) > 0 ? std::atof(text) : 180.0;
}

unsigned envSpinners() {
  const char* text = std::getenv("QUENDO_BUSY_SPINNERS");
  if (text != nullptr && std::atoi(text) > 0) return static_cast<unsigned>(std::atoi(text));
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  return cores > 4 ? cores - 3 : 1;
}

void setDword(const std::string& key, const char* name, std::uint32_t value) {
  test_support::SetMachineDword(key, name, value);
}

struct Family {
  const char* service;
  std::string (*link)();  // what the client opens, after "\\\\.\\"
};

const Family kPelmoraEpp{"PELMR", [] { return std::string("PELMR0"); }};
const Family kIsaBoard{"OSTRNE", [] { return std::string("ostrne0"); }};
const Family kPcCard{"Vyxpcc", [] {
                       return kernel::DeviceInterfaceName("PCMCIA", sim::pcCardDeviceId(10, 0xA50C), 1,
                                                          driver_contract::pccard::kCardInterfaceClass);
                     }};

// A temporary registry and runtime folder, a machine with a Pelmora unit
// on port 0 (EPP), the ISA board at 0x300 and a PC card in socket 0, the
// family's driver started and its device open.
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
    // Channel 0 is an 8-bit channel: the board's samples move by port reads,
    // through the same thread and deferred call as the units'.
    setDword(board, "DMAChannel", 0);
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
  const double seconds = envSeconds();
  int overruns = 0;
  double delivered = 0;
  double elapsed = 0;
  for (auto _ : state) {
    const Spinners spinners(envSpinners());
    const auto begin = std::chrono::steady_clock::now();
    const auto end = begin + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
      if (device.send(Command::ADC_ARM).errorCode() != 0 || device.send(Command::ADC_START, start).errorCode() != 0) {
        state.SkipWithError("ADC_ARM or ADC_START failed");
        return;
      }
      CommandRecord status;
      do {
        std::this_thread::sleep_for(kStatusEvery);
        status = device.send(Command::ADC_STATUS);
      } while (status.errorCode() == 0 && status[AdcStatus::status] != 0 && std::chrono::steady_clock::now() < end);
      delivered += status[AdcStatus::transferred];
      device.send(Command::ADC_STOP);
      device.send(Command::ADC_DISARM);
      if (status.errorCode() == kOverrun) {
        ++overruns;
      } else if (status.errorCode() != 0) {
        state.SkipWithError(("the run ended with error " + std::to_string(status.errorCode())).c_str());
        return;
      }
    }
    elapsed += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  }
  state.counters["overrun"] = benchmark::Counter(overruns);
  state.counters["seconds"] = benchmark::Counter(elapsed);
  state.counters["samples_per_s"] = benchmark::Counter(elapsed > 0 ? delivered / elapsed : 0);
  state.counters["host_service"] = benchmark::Counter(static_cast<double>(kernel::LastHostService()));
}

BENCHMARK_CAPTURE(BM_BusyHostRun, pelmora_epp_80pct, kPelmoraEpp)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_BusyHostRun, isa_board_80pct, kIsaBoard)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_BusyHostRun, pc_card_80pct, kPcCard)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

}  // namespace
