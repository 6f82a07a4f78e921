// Long runs on the whole Tremolux road (tremolux_road.h), in real time: the
// figures a short test cannot give.
//
// BM_TremoluxSlowRun: 4,000 scans at 200 scans/s must all arrive; reports
// how long after the arm the first ones reached the client and the longest
// wait between two fetches that brought scans (both in ms), which a
// transfer that waits for half a FIFO would stretch to seconds.
//
// BM_TremoluxMemorySoak: QUENDO_SOAK_SECONDS (300 by default) at 50,000
// scans/s; the process's resident memory is sampled every 10 s, and the
// run fails when it grew by more than 16 MB after the first 30 s. Reports
// the resident memory at 30 s and at the end (MB) and the growth per scan
// after 30 s (bytes).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tremolux_road.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr float kSlowRate = 200;
constexpr LONG kSlowScans = 4000;
constexpr float kSoakRate = 50'000;
constexpr double kSoakSeconds = 300;
constexpr double kSettleSeconds = 30;
constexpr double kSampleSeconds = 10;
constexpr double kAllowedGrowthMb = 16;

double SoakSeconds() {
  const char* text = std::getenv("QUENDO_SOAK_SECONDS");
  const double seconds = text ? std::atof(text) : 0.0;
  return seconds > 0 ? seconds : kSoakSeconds;
}

// The process's resident memory in MB.
double ResidentMb() {
  long pages = 0, resident = 0;
  if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(statm);
  }
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The machine and the apartment a road needs; false (the state told why) when they are missing.
struct RoadPlace {
  road_bench::SimulatedMachine machine;
  road_bench::Apartment apartment;
  bool ready(benchmark::State& state) {
    if (!machine.error().empty()) {
      state.SkipWithError(machine.error().c_str());
      return false;
    }
    if (!apartment.ok() || road_bench::RunningTremolux() == nullptr) {
      state.SkipWithError("no apartment or no Tremolux unit on LPT2");
      return false;
    }
    return true;
  }
};

void BM_TremoluxSlowRun(benchmark::State& state) {
  RoadPlace place;
  if (!place.ready(state)) return;
  road_bench::TremoluxRoad road(kSlowRate, kSlowScans);
  if (!road.error().empty()) {
    state.SkipWithError(road.error().c_str());
    return;
  }
  double firstMs = 0, longestGapMs = 0;
  LONG taken = 0;
  for (auto _ : state) {
    const Clock::time_point armed = Clock::now();
    Clock::time_point last = armed;
    taken = 0;
    const std::string problem = road.Run([&](LONG scans) {
      if (scans <= 0) return;
      const Clock::time_point now = Clock::now();
      if (taken == 0) firstMs = Ms(now - armed);
      else longestGapMs = std::max(longestGapMs, Ms(now - last));
      last = now;
      taken += scans;
    });
    if (!problem.empty()) {
      state.SkipWithError(problem.c_str());
      return;
    }
  }
  if (taken != kSlowScans) state.SkipWithError(("only " + std::to_string(taken) + " scans arrived").c_str());
  state.counters["scans"] = benchmark::Counter(static_cast<double>(taken));
  state.counters["first_ms"] = benchmark::Counter(firstMs);
  state.counters["longest_gap_ms"] = benchmark::Counter(longestGapMs);
}

void BM_TremoluxMemorySoak(benchmark::State& state) {
  RoadPlace place;
  if (!place.ready(state)) return;
  const double seconds = SoakSeconds();
  const auto scans = static_cast<LONG>(seconds * kSoakRate);
  road_bench::TremoluxRoad road(kSoakRate, scans, std::chrono::seconds(static_cast<long>(seconds * 3 + 60)));
  if (!road.error().empty()) {
    state.SkipWithError(road.error().c_str());
    return;
  }
  double settledMb = 0, lastMb = 0, largestMb = 0;
  LONG taken = 0, settledScans = 0;
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    Clock::time_point nextSample = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(kSettleSeconds));
    bool settled = false;
    const std::string problem = road.Run([&](LONG fetched) {
      taken += fetched;
      const Clock::time_point now = Clock::now();
      if (now < nextSample) return;
      lastMb = ResidentMb();
      if (!settled) {
        settled = true;
        settledMb = lastMb;
        settledScans = taken;
      }
      largestMb = std::max(largestMb, lastMb);
      nextSample = now + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(kSampleSeconds));
    });
    if (!problem.empty()) {
      state.SkipWithError(problem.c_str());
      return;
    }
  }
  lastMb = ResidentMb();
  largestMb = std::max(largestMb, lastMb);
  const double grownMb = largestMb - settledMb;
  if (settledMb > 0 && grownMb > kAllowedGrowthMb)
    state.SkipWithError(("resident memory grew by " + std::to_string(grownMb) + " MB").c_str());
  state.counters["settled_mb"] = benchmark::Counter(settledMb);
  state.counters["end_mb"] = benchmark::Counter(lastMb);
  state.counters["bytes/scan"] =
      benchmark::Counter(taken > settledScans ? grownMb * 1024 * 1024 / static_cast<double>(taken - settledScans) : 0);
  state.counters["scans"] = benchmark::Counter(static_cast<double>(taken));
}

BENCHMARK(BM_TremoluxSlowRun)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TremoluxMemorySoak)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
