// Costs of the Automation types on the data path: texts crossing the model's
// edge, VARIANT copies, real <-> text conversion, and scan arrays.
#include <benchmark/benchmark.h>

#include <numeric>
#include <string>
#include <vector>

#include "com/ccomvariant.h"
#include "com/safe_array.h"

namespace {

void BM_BstrFromUtf8AndBack(benchmark::State& state) {
  const std::string text = "Analog input channel 12 (\xC2\xB0" "C)";
  for (auto _ : state) {
    const BSTR b = com::AllocBstr(text);
    std::string back = com::BstrToUtf8(b);
    SysFreeString(b);
    benchmark::DoNotOptimize(back);
  }
}
BENCHMARK(BM_BstrFromUtf8AndBack);

void BM_VariantCopyClearText(benchmark::State& state) {
  const CComVariant source(u"Device1.AnalogInput.Channel12");
  VARIANT copy;
  VariantInit(&copy);
  for (auto _ : state) {
    VariantCopy(&copy, &source);
    benchmark::DoNotOptimize(copy.bstrVal);
    VariantClear(&copy);
  }
}
BENCHMARK(BM_VariantCopyClearText);

void BM_ChangeTypeR4ToText(benchmark::State& state) {
  const CComVariant source(3.14159274f);
  CComVariant out;
  for (auto _ : state) {
    VariantChangeType(&out, &source, 0, VT_BSTR);
    benchmark::DoNotOptimize(out.bstrVal);
  }
}
BENCHMARK(BM_ChangeTypeR4ToText);

void BM_ChangeTypeTextToR4(benchmark::State& state) {
  const CComVariant source(u"3.1415927");
  CComVariant out;
  for (auto _ : state) {
    VariantChangeType(&out, &source, 0, VT_R4);
    benchmark::DoNotOptimize(out.fltVal);
  }
}
BENCHMARK(BM_ChangeTypeTextToR4);

void BM_SafeArrayOfFloats(benchmark::State& state) {
  std::vector<float> values(static_cast<std::size_t>(state.range(0)));
  std::iota(values.begin(), values.end(), 0.0f);
  for (auto _ : state) {
    com::SafeArray array = com::SafeArray::FromFloats(values);
    auto data = array.Access<float>();
    benchmark::DoNotOptimize(std::accumulate(data.begin(), data.end(), 0.0f));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SafeArrayOfFloats)->Arg(10'000);

}  // namespace
