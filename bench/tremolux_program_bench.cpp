// The simulated Tremolux processor running a generated acquisition program:
// instructions and sample interrupts per second of the interpreter on one
// core. The driver generates and uploads the /512 or /516 program of a
// two-channel scan (no count, so it never ends) and starts it (the /516's
// after its settling pass, which halts the clock); the unit's clock is a
// counter the benchmark advances by one catch-up's worth of pacer periods
// before each look at the unit, so every look serves the most interrupts a
// look may.
#include <benchmark/benchmark.h>

#include <atomic>

#include "drivers/portable/tremolux/fifo.h"
#include "drivers/portable/tremolux/handlers.h"
#include "tremolux_linked_unit.h"

namespace {

namespace tx = drivers::portable::tremolux;
using tremolux_bench::LinkedUnit;

constexpr std::int64_t kInterruptsPerLook = 65'536;  // the unit's catch-up limit
constexpr std::uint8_t kEnterProgram = 13, kStartClock = 1;

// One catch-up's worth of pacer periods of the count in register 0, in 100-ns ticks.
std::int64_t lookTicks(const sim::Tremolux& unit) { return kInterruptsPerLook * (unit.registerValue(0) + 2) * 50 / 100; }

void GeneratedProgramInterpreter(benchmark::State& state, sim::TremoluxModel model) {
  std::atomic<std::int64_t> ticks{1};
  sim::TremoluxConfig config;
  config.model = model;
  config.clock = [&ticks] { return ticks.load(); };
  LinkedUnit linked(false, config);
  tx::Unit& unit = linked.unit();
  if (!linked.ready() || tx::nvrInitMainEEPROM(unit, false) != 0 || tx::armInitDSPxxx(unit) != 0) {
    state.SkipWithError("the unit did not come up");
    return;
  }
  tx::AcqSettings& acq = tx::engineOf(unit).acq;
  acq.mode = 2;
  acq.post = {0, static_cast<std::uint32_t>(state.range(0))};
  acq.chanCount = 2;
  acq.scan[0] = {1, 0, true, 0};
  acq.scan[1] = {2, 0, true, 0};
  const bool family516 = sim::Tremolux::is516(model);
  if ((family516 ? tx::armBuildProgram516(unit) : tx::armBuildProgram512(unit)) != 0) {
    state.SkipWithError("the program was refused");
    return;
  }
  tx::writeRegister(unit, tx::reg::kTriggerFlags, 0);
  if (family516) {
    // The program's entry and its settling pass, which ends by halting the clock.
    for (std::uint8_t value : {kEnterProgram, std::uint8_t{0}, kStartClock}) tx::writeRegister(unit, tx::reg::kControl, value);
    ticks += lookTicks(linked.simulated());
    tx::readRegister(unit, tx::reg::kStatus);
  } else {
    tx::writeRegister(unit, tx::reg::kControl, 0);
  }
  tx::writeRegister(unit, tx::reg::kControl, kStartClock);
  const std::int64_t perLook = lookTicks(linked.simulated());
  const std::uint64_t before = linked.simulated().instructionsExecuted();
  for (auto _ : state) {
    ticks += perLook;
    benchmark::DoNotOptimize(tx::readRegister(unit, tx::reg::kStatus));
  }
  const std::uint64_t instructions = linked.simulated().instructionsExecuted() - before;
  if (linked.simulated().processorFault()) state.SkipWithError("the processor stopped");
  if (instructions == 0) state.SkipWithError("the sample clock did not run");
  state.SetItemsProcessed(static_cast<std::int64_t>(instructions));
  state.counters["interrupts/s"] =
      benchmark::Counter(static_cast<double>(state.iterations() * kInterruptsPerLook), benchmark::Counter::kIsRate);
  state.counters["instr/interrupt"] =
      static_cast<double>(instructions) / static_cast<double>(state.iterations() * kInterruptsPerLook);
  state.SetLabel(QUENDO_BENCH_O3 ? "instructions, -O3" : "instructions, build's own optimisation");
}

// Scan periods: 10 us (mostly sample and scan routines) and 1 ms (mostly
// the idle count between scans).
BENCHMARK_CAPTURE(GeneratedProgramInterpreter, T512, sim::TremoluxModel::T512)
    ->Arg(10'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(GeneratedProgramInterpreter, T516, sim::TremoluxModel::T516)
    ->Arg(10'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond);

}  // namespace
