// Samples per second of the conversions on a transfer-sized block: a group
// of thermocouples behind its cold-junction reading, RTDs, zero compensation.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "vorq/conversions.h"

namespace {

constexpr DWORD kScans = 4096;
constexpr DWORD kThermocouples = 15;            // Pxm19-sized group
constexpr DWORD kStride = 2 + kThermocouples;   // shorted input, junction, group

// Readings that sweep most of the type's span, so every piece of the
// reference function is visited; junction near 25 degC.
std::vector<WORD> ThermocoupleBlock(int minCount, int maxCount) {
  std::vector<WORD> raw(kStride * kScans);
  for (DWORD s = 0; s < kScans; ++s) {
    raw[s * kStride + 1] = 49151;
    for (DWORD j = 0; j < kThermocouples; ++j) {
      const int step = static_cast<int>((s * kThermocouples + j) % 1000);
      raw[s * kStride + 2 + j] = static_cast<WORD>(minCount + step * (maxCount - minCount) / 1000);
    }
  }
  return raw;
}

void BM_ConvertThermocouple(benchmark::State& state) {
  const LONG code = static_cast<LONG>(state.range(0));
  const std::vector<WORD> raw =
      ThermocoupleBlock(static_cast<int>(state.range(1)), static_cast<int>(state.range(2)));
  std::vector<SHORT> out(kThermocouples * kScans);
  for (auto _ : state) {
    const LONG result = vyxConvertThermocouple(kStride, 1, kThermocouples, code, TRUE, 1, raw.data(), kScans,
                                               out.data(), static_cast<DWORD>(out.size()));
    if (result != 0) {
      state.SkipWithError("readings outside the type's range");
      break;
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kThermocouples * kScans);
}
// Pxm81-90 codes with counts that stay within each type's range.
BENCHMARK(BM_ConvertThermocouple)->ArgNames({"code", "min", "max"})
    ->Args({27, -3000, 30000})   // J
    ->Args({28, -3000, 30000})   // K (exponential term above 0 degC)
    ->Args({29, -3000, 26000})   // T
    ->Args({33, 0, 24000})       // S
    ->Args({35, 500, 17000})     // B
    ->Args({36, -30000, 30000}); // cold-junction channels

void BM_CompensateZero(benchmark::State& state) {
  std::vector<WORD> raw = ThermocoupleBlock(-3000, 30000);
  for (auto _ : state) {
    benchmark::DoNotOptimize(vyxCompensateZero(kStride, 0, 1, kStride - 1, raw.data(), kScans));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * (kStride - 1) * kScans);
}
BENCHMARK(BM_CompensateZero);

void BM_ConvertRtd(benchmark::State& state) {
  constexpr DWORD kRtds = 8;
  constexpr DWORD kRtdStride = 4 * kRtds;
  std::vector<WORD> raw(kRtdStride * kScans);
  constexpr double kFullScale[] = {400.0, 200.0, 100.0, 50.0};  // Pt100
  for (DWORD s = 0; s < kScans; ++s)
    for (DWORD j = 0; j < kRtds; ++j) {
      const double ohms = 20.0 + static_cast<double>((s * kRtds + j) % 370);
      for (DWORD g = 0; g < 4; ++g) {
        const long count = std::lrint(ohms / kFullScale[g] * 32767.0);
        raw[s * kRtdStride + 4 * j + g] = static_cast<WORD>(count > 32767 ? 32767 : count);
      }
    }
  std::vector<SHORT> out(kRtds * kScans);
  for (auto _ : state) {
    const DWORD outSize = static_cast<DWORD>(out.size());
    if (vyxConvertRtd(kRtdStride, 0, kRtds, 0, 1, raw.data(), kScans, out.data(), outSize) != 0) {
      state.SkipWithError("resistances outside the range");
      break;
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kRtds * kScans);
}
BENCHMARK(BM_ConvertRtd);

}  // namespace
