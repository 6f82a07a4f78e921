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

#include "tremolux_road.h"

namespace {

using road_bench::ProcessCpuNs;
using road_bench::RunningTremolux;
using road_bench::TimeScale;
using road_bench::TremoluxRoad;

constexpr double kTimeScale = 20.0;
constexpr LONG kChannels = road_bench::kTremoluxChannels;
constexpr LONG kScans = 50'000;

double TimeScaleSetting() {
  const char* text = std::getenv("QUENDO_ROAD_TIME_SCALE");
  const double scale = text ? std::atof(text) : 0.0;
  return scale > 0 ? scale : kTimeScale;
}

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
    TremoluxRoad road(0, kScans);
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
