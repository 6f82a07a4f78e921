// A run of the whole road on this computer and the same run on a device of
// "another computer" on loopback: the model's remote gateway, the encrypted
// connection and the remote-device server, serving this process's own
// simulated machine from a thread of its own, so that both runs use the
// same board, the same host time (running kTimeScale times faster than real
// time, so the road sets the pace) and the same build.
//
// Each case: eight direct inputs of the Ostrane/2000 board at its top rate,
// kRunSamples samples, an immediate start, the scans fetched as they arrive.
// Reported: samples/s (the remote path's goal: at least half the local
// figure), the data blocks FetchData took per run and the time per block;
// the difference of the two cases' us_per_block is what the remote path adds
// per block.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>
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
#include "quendo/system.h"
#include "remote_loopback.h"
#include "road_machine.h"

namespace {

using road_bench::ErrorText;
using road_bench::Loopback;
using road_bench::Shared;

constexpr double kTimeScale = 1000.0;
constexpr LONG kChannels = 8;
constexpr LONG kRunSamples = 1 << 22;
constexpr LONG kIdleIntervalMs = 10;
constexpr auto kRunBound = std::chrono::seconds(120);

struct RunResult {
  std::string error;
  LONG samples = 0;
  LONG blocks = 0;
  double seconds = 0;
};

// One run of kRunSamples on the computer named (none: this one).
RunResult Run(const VARIANT& computer) {
  RunResult result;
  CComPtr<IVyxSystem> system;
  CComPtr<IAcq> acq;
  CComPtr<IDevices> devices;
  CComPtr<IDevice> device;
  CComPtr<IAnalogInputs> inputs;
  CComPtr<IConfig> config;
  CComPtr<IDataStore> store;
  if (quendo::CreateSystemObject(IVyxSystem::iid, reinterpret_cast<void**>(&system)) != S_OK ||
      system->Add(&acq) != S_OK || acq->get_Devices(&devices) != S_OK ||
      devices->Add(dtOstrane2000, computer, &device) != S_OK || device->get_AnalogInputs(&inputs) != S_OK ||
      acq->get_Config(&config) != S_OK || acq->get_DataStore(&store) != S_OK) {
    result.error = ErrorText("the acquisition could not be built");
    return result;
  }
  for (LONG i = 0; i < kChannels; ++i) {
    CComPtr<IAnalogInput> input;
    const auto base = static_cast<DeviceBaseChannel>(dbcVyxChannel0 + i);
    if (inputs->Add(aitDirect, base, com::MissingArgument(), &input) != S_OK ||
        input.As<IExpansion>()->AddToScanList() != S_OK) {
      result.error = ErrorText("an input was refused");
      return result;
    }
  }
  FLOAT top = 0;
  // Opened in real time: opening loads the board's FPGA with waits in host
  // time, which a fast host clock would cut short. Room in the device's
  // buffer for the whole run, whose rate host time makes kTimeScale times higher.
  kernel::SetTimeScale(1.0);
  if (config->get_MaxScanRate(&top) != S_OK || config->put_ScanRate(top) != S_OK ||
      config->put_ScanCount(kRunSamples / kChannels) != S_OK || device->put_IdleInterval(kIdleIntervalMs) != S_OK ||
      device->put_ManualLock(VARIANT_TRUE) != S_OK || device->put_BufferSize(kRunSamples) != S_OK) {
    result.error = ErrorText("the run's settings were refused");
    return result;
  }
  kernel::SetTimeScale(kTimeScale);
  const auto started = std::chrono::steady_clock::now();
  if (acq->Arm() != S_OK) {
    kernel::SetTimeScale(1.0);
    result.error = ErrorText("Arm failed");
    return result;
  }
  AcqCompletionStatus status = acsPending;
  while (std::chrono::steady_clock::now() - started < kRunBound) {
    com::SafeArray data;
    LONG returned = 0;
    if (store->FetchData(&data, CComVariant(LONG{0}), &returned) == S_OK && returned > 0) {
      result.samples += returned * kChannels;
      ++result.blocks;
    }
    SetErrorInfo(0, nullptr);
    acq->get_CompletionStatus(&status);
    if (status != acsPending && result.samples >= kRunSamples) break;
    if (returned == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  kernel::SetTimeScale(1.0);
  if (status != acsComplete || result.samples != kRunSamples) {
    result.error = "the run ended with status " + std::to_string(status) + " after " +
                   std::to_string(result.samples) + " samples";
  }
  acq->Abort();
  device->put_ManualLock(VARIANT_FALSE);
  device.Release();
  system->Close();
  return result;
}

void BM_Road(benchmark::State& state) {
  Loopback& loopback = Shared();
  if (!loopback.error.empty()) {
    state.SkipWithError(loopback.error.c_str());
    return;
  }
  const bool remote = state.range(0) != 0;
  const CComVariant computer = remote ? CComVariant(CComBSTR(u"LOOP")) : CComVariant();
  double samples = 0, seconds = 0, blocks = 0;
  for (auto _ : state) {
    const RunResult run = Run(remote ? static_cast<const VARIANT&>(computer) : com::MissingArgument());
    if (!run.error.empty()) {
      state.SkipWithError(run.error.c_str());
      return;
    }
    samples += run.samples;
    seconds += run.seconds;
    blocks += run.blocks;
    state.SetIterationTime(run.seconds);
  }
  state.SetLabel(remote ? "remote (loopback)" : "local");
  state.counters["samples_per_s"] = benchmark::Counter(samples / seconds);
  state.counters["blocks"] = benchmark::Counter(blocks / static_cast<double>(state.iterations()));
  state.counters["us_per_block"] = benchmark::Counter(blocks > 0 ? seconds * 1e6 / blocks : 0);
  state.counters["o3"] = benchmark::Counter(QUENDO_BENCH_O3);
}
BENCHMARK(BM_Road)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
