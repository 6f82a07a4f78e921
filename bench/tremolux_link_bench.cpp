// Mailbox round trips per second (one checked DM write: four bytes out, the
// checksum back) and bytes per second of a data-memory block read, through
// the Tremolux engine's link against the simulated unit, on the parallel
// port in ECP mode and on the network link; with the CPU time the process
// (driver, link and simulated unit together) spends per mailbox byte.
#include <benchmark/benchmark.h>
#include <time.h>

#include "drivers/portable/tremolux/engine.h"
#include "tremolux_linked_unit.h"

namespace {

namespace tx = drivers::portable::tremolux;
using tremolux_bench::LinkedUnit;

constexpr std::uint16_t kBlockStart = 0x2000;
constexpr std::uint16_t kBlockWords = 256;
// A checked DM write: the four request bytes and the checksum answer.
constexpr double kBytesPerRoundTrip = 5;

double processCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

void MailboxRoundTrips(benchmark::State& state) {
  LinkedUnit linked(state.range(0) != 0);
  if (!linked.ready()) {
    state.SkipWithError("the unit did not attach");
    return;
  }
  std::uint16_t value = 0;
  const double cpuBefore = processCpuSeconds();
  for (auto _ : state) tx::dspWriteDM(linked.unit(), 0x3800, ++value, true);
  const double cpu = processCpuSeconds() - cpuBefore;
  if (tx::takeDspCommFailure(linked.unit())) state.SkipWithError("a mailbox request failed");
  state.SetItemsProcessed(state.iterations());
  state.counters["cpu_us_per_mailbox_byte"] =
      cpu * 1e6 / (static_cast<double>(state.iterations()) * kBytesPerRoundTrip);
  state.SetLabel(state.range(0) != 0 ? "network" : "ECP");
}

void DataMemoryBlockRead(benchmark::State& state) {
  LinkedUnit linked(state.range(0) != 0);
  if (!linked.ready()) {
    state.SkipWithError("the unit did not attach");
    return;
  }
  std::uint32_t sum = 0;
  for (auto _ : state) {
    for (std::uint16_t i = 0; i < kBlockWords; ++i) sum += tx::dspReadDM(linked.unit(), kBlockStart + i);
  }
  benchmark::DoNotOptimize(sum);
  state.SetBytesProcessed(state.iterations() * kBlockWords * 2);
  state.SetLabel(state.range(0) != 0 ? "network" : "ECP");
}

BENCHMARK(MailboxRoundTrips)->Arg(0)->Arg(1)->UseRealTime();
BENCHMARK(DataMemoryBlockRead)->Arg(0)->Arg(1)->UseRealTime();

}  // namespace
