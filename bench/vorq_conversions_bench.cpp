// Samples per second of the conversions as libvorq exports them, on a
// transfer-sized block. A 200 kHz acquisition of thermocouples needs the
// thermocouple conversion to keep well above 200,000 samples per second.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "vorq/vorq.h"

namespace {

constexpr DWORD kScans = 4096;
constexpr DWORD kThermocouples = 15;
constexpr DWORD kStride = 2 + kThermocouples;  // shorted input, junction, thermocouples

// Counts across most of the type's span; the junction near 25 degC.
std::vector<WORD> thermocoupleBlock(int minCount, int maxCount) {
  std::vector<WORD> raw(static_cast<std::size_t>(kStride) * kScans);
  for (DWORD s = 0; s < kScans; ++s) {
    raw[s * kStride + 1] = 49151;
    for (DWORD j = 0; j < kThermocouples; ++j) {
      const int step = static_cast<int>((s * kThermocouples + j) % 1000);
      raw[s * kStride + 2 + j] = static_cast<WORD>(minCount + step * (maxCount - minCount) / 1000);
    }
  }
  return raw;
}

void BM_VyxConvertThermocouple(benchmark::State& state) {
  const std::vector<WORD> raw =
      thermocoupleBlock(static_cast<int>(state.range(1)), static_cast<int>(state.range(2)));
  std::vector<SHORT> out(static_cast<std::size_t>(kThermocouples) * kScans);
  for (auto _ : state) {
    if (vyxConvertThermocouple(kStride, 1, kThermocouples, static_cast<LONG>(state.range(0)), TRUE, 1, raw.data(),
                               kScans, out.data(), static_cast<DWORD>(out.size())) != 0) {
      state.SkipWithError("readings outside the type's range");
      break;
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kThermocouples * kScans);
}
BENCHMARK(BM_VyxConvertThermocouple)->ArgNames({"code", "min", "max"})
    ->Args({27, -3000, 30000})  // J
    ->Args({28, -3000, 30000})  // K
    ->Args({35, 500, 17000});   // B

void BM_VyxCompensateZero(benchmark::State& state) {
  std::vector<WORD> raw = thermocoupleBlock(-3000, 30000);
  for (auto _ : state) {
    benchmark::DoNotOptimize(vyxCompensateZero(kStride, 0, 1, kStride - 1, raw.data(), kScans));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * (kStride - 1) * kScans);
}
BENCHMARK(BM_VyxCompensateZero);

// Pt100 RTDs read at the four gains (full scale 4, 2, 1 and 1/2 times
// 100 ohm), 20 to 390 ohm.
void BM_VyxConvertRtd(benchmark::State& state) {
  constexpr DWORD kRtds = 8;
  constexpr DWORD kRtdStride = 4 * kRtds;
  constexpr double kFullScale[] = {400.0, 200.0, 100.0, 50.0};
  std::vector<WORD> raw(static_cast<std::size_t>(kRtdStride) * kScans);
  for (DWORD s = 0; s < kScans; ++s) {
    for (DWORD j = 0; j < kRtds; ++j) {
      const double ohms = 20.0 + static_cast<double>((s * kRtds + j) % 370);
      for (DWORD g = 0; g < 4; ++g) {
        const long count = std::lrint(ohms / kFullScale[g] * 32767.0);
        raw[s * kRtdStride + 4 * j + g] = static_cast<WORD>(count > 32767 ? 32767 : count);
      }
    }
  }
  std::vector<SHORT> out(static_cast<std::size_t>(kRtds) * kScans);
  for (auto _ : state) {
    if (vyxConvertRtd(kRtdStride, 0, kRtds, 0, 1, raw.data(), kScans, out.data(), static_cast<DWORD>(out.size())) != 0) {
      state.SkipWithError("resistances outside the range");
      break;
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kRtds * kScans);
}
BENCHMARK(BM_VyxConvertRtd);

}  // namespace
