// The whole road on a Tremolux unit: an acquisition built from the model's
// objects (system, acquisition, the default machine's Tremolux1 on LPT2, two
// direct inputs in the scan list, immediate start, scan-count stop) at the
// unit's top scan rate, armed and run through libvorq, the TRMLUX driver
// (the program it generates runs on the simulated processor) and the
// simulated unit, with host time QUENDO_ROAD_TIME_SCALE (kTimeScale) times
// real time, the scans fetched as they arrive.
//
// Reports scans/s, samples/s and the process's CPU time per sample, split
// into the simulator's part (the unit's thread CPU time serving its sample
// interrupts: the processor's program, the front end, the FIFO) and the
// rest: driver, parallel-port link, library and model. "instr/sample" is
// what the unit's program costs in instructions.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "com/ccombstr.h"
#include "com/ccomvariant.h"
#include "com/safe_array.h"
#include "kernel/clock.h"
#include "module/server.h"
#include "quendo/acquisition.h"
#include "quendo/analog_io.h"
#include "quendo/conditions.h"
#include "quendo/config.h"
#include "quendo/data_store.h"
#include "quendo/devices.h"
#include "quendo/expansions.h"
#include "quendo/system.h"
#include "road_machine.h"
#include "sim/tremolux.h"

namespace {

using road_bench::ErrorText;
using road_bench::ProcessCpuNs;

constexpr double kTimeScale = 20.0;
constexpr LONG kChannels = 2;
constexpr LONG kScans = 50'000;
constexpr auto kRunBound = std::chrono::seconds(120);

double TimeScaleSetting() {
  const char* text = std::getenv("QUENDO_ROAD_TIME_SCALE");
  const double scale = text ? std::atof(text) : 0.0;
  return scale > 0 ? scale : kTimeScale;
}

sim::Tremolux* RunningTremolux() {
  return dynamic_cast<sim::Tremolux*>(sim::runningMachine()->unitOn(1));
}

class TremoluxRoad {
 public:
  TremoluxRoad() { error_ = Build(); }
  ~TremoluxRoad() {
    if (acq_) acq_->Abort();
    if (system_) system_->Close();
  }
  const std::string& error() const { return error_; }

  // One run to its end, the scans fetched as they arrive; "" or what failed.
  std::string Run() {
    if (acq_->Arm() != S_OK) return ErrorText("Arm failed");
    const auto deadline = std::chrono::steady_clock::now() + kRunBound;
    LONG taken = 0;
    while (taken < kScans) {
      if (std::chrono::steady_clock::now() > deadline) return "the run did not end in time";
      DOUBLE available = 0;
      store_->get_AvailableScans(&available);
      if (available < 1) {
        AcqCompletionStatus status = acsPending;
        acq_->get_CompletionStatus(&status);
        if (status != acsPending) {
          store_->get_AvailableScans(&available);
          if (available < 1) return "the run ended after " + std::to_string(taken) + " scans";
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500));
        continue;
      }
      com::SafeArray data;
      LONG returned = 0;
      if (store_->FetchData(&data, CComVariant(LONG{0}), &returned) != S_OK) return ErrorText("FetchData failed");
      taken += returned;
    }
    AcqState state = asTransferring;
    while (acq_->get_AcqState(&state) == S_OK && state != asIdle) {
      if (std::chrono::steady_clock::now() > deadline) return "the run did not end in time";
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return "";
  }

 private:
  std::string Build() {
    if (quendo::CreateSystemObject(IVyxSystem::iid, reinterpret_cast<void**>(&system_)) != S_OK) return "no system";
    if (system_->Add(&acq_) != S_OK) return ErrorText("no acquisition");
    CComPtr<IDevices> devices;
    if (acq_->get_Devices(&devices) != S_OK) return "no devices";
    if (devices->AddByName(CComBSTR::FromUtf8("Tremolux1"), com::MissingArgument(), &device_) != S_OK)
      return ErrorText("no Tremolux1");
    CComPtr<IAnalogInputs> inputs;
    if (device_->get_AnalogInputs(&inputs) != S_OK) return "no analog inputs";
    for (const DeviceBaseChannel base : {dbcTremoluxChannel1, dbcTremoluxChannel2}) {
      CComPtr<IAnalogInput> input;
      if (inputs->Add(aitDirect, base, com::MissingArgument(), &input) != S_OK) return ErrorText("an input was refused");
      CComPtr<IExpansion> expansion = input.As<IExpansion>();
      if (!expansion || expansion->AddToScanList() != S_OK) return ErrorText("AddToScanList failed");
    }
    CComPtr<IConfig> config;
    if (acq_->get_Config(&config) != S_OK || acq_->get_DataStore(&store_) != S_OK) return "no config or store";
    FLOAT top = 0;
    if (config->get_MaxScanRate(&top) != S_OK || config->put_ScanRate(top) != S_OK) return ErrorText("scan rate");
    if (config->put_ScanCount(kScans) != S_OK) return ErrorText("scan count");
    if (device_->put_ManualLock(VARIANT_TRUE) != S_OK) return ErrorText("the unit did not open");
    return "";
  }

  std::string error_;
  CComPtr<IVyxSystem> system_;
  CComPtr<IAcq> acq_;
  CComPtr<IDevice> device_;
  CComPtr<IDataStore> store_;
};

class TimeScale {
 public:
  explicit TimeScale(double scale) { kernel::SetTimeScale(scale); }
  ~TimeScale() { kernel::SetTimeScale(1.0); }
  TimeScale(const TimeScale&) = delete;
  TimeScale& operator=(const TimeScale&) = delete;
};

void BM_TremoluxRoad(benchmark::State& state) {
  road_bench::SimulatedMachine machine;
  if (!machine.error().empty()) {
    state.SkipWithError(machine.error().c_str());
    return;
  }
  road_bench::Apartment apartment;
  sim::Tremolux* unit = RunningTremolux();
  if (!apartment.ok() || unit == nullptr) {
    state.SkipWithError("no apartment or no Tremolux unit on LPT2");
    return;
  }
  std::int64_t cpuNs = 0;
  std::uint64_t simNs = 0, instructions = 0;
  double seconds = 0;
  std::int64_t scans = 0;
  {
    TremoluxRoad road;
    if (!road.error().empty()) {
      state.SkipWithError(road.error().c_str());
      return;
    }
    TimeScale scale(TimeScaleSetting());
    // A first run, not measured: the program is generated and loaded once.
    if (const std::string problem = road.Run(); !problem.empty()) {
      state.SkipWithError(problem.c_str());
      return;
    }
    for (auto _ : state) {
      const std::int64_t cpuBefore = ProcessCpuNs();
      const std::uint64_t simBefore = unit->interruptCpuNs(), instrBefore = unit->instructionsExecuted();
      const auto begin = std::chrono::steady_clock::now();
      const std::string problem = road.Run();
      seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
      cpuNs += ProcessCpuNs() - cpuBefore;
      simNs += unit->interruptCpuNs() - simBefore;
      instructions += unit->instructionsExecuted() - instrBefore;
      if (!problem.empty()) {
        state.SkipWithError(problem.c_str());
        return;
      }
      scans += kScans;
    }
  }
  const double samples = static_cast<double>(scans) * kChannels;
  const double cpuPerSample = static_cast<double>(cpuNs) / samples;
  const double simPerSample = static_cast<double>(simNs) / samples;
  state.SetItemsProcessed(static_cast<std::int64_t>(samples));
  state.counters["scans/s"] = benchmark::Counter(static_cast<double>(scans) / seconds);
  state.counters["samples/s"] = benchmark::Counter(samples / seconds);
  state.counters["cpu_ns/sample"] = benchmark::Counter(cpuPerSample);
  state.counters["sim_ns/sample"] = benchmark::Counter(simPerSample);
  state.counters["product_ns/sample"] = benchmark::Counter(cpuPerSample - simPerSample);
  state.counters["instr/sample"] = benchmark::Counter(static_cast<double>(instructions) / samples);
  state.counters["time_scale"] = benchmark::Counter(TimeScaleSetting());
  state.counters["o3"] = benchmark::Counter(QUENDO_BENCH_O3);
}

BENCHMARK(BM_TremoluxRoad)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
