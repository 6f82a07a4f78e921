// One analog output's Update over the whole road: the model's output
// channel -> libvorq -> the OSTRNE2K driver -> the simulated Ostrane/2000
// board, in real time. Cases: the board's own DAC (a direct output: one
// mode and one write command) and channel 2 of a Pxm2 card (the bank, the
// card's mode check, its write over the expansion port bus, and channel 1
// written again). Each Update takes the device's handle and gives it back:
// the device opens and closes the board every time, unless its ManualLock
// holds the handle (the "held" cases), which leaves the road itself.
// Reported: Update calls/s and the process's CPU time per call.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "com/ccombstr.h"
#include "com/ccomvariant.h"
#include "com/com_ptr.h"
#include "com/error_info.h"
#include "module/server.h"
#include "quendo/acquisition.h"
#include "quendo/analog_io.h"
#include "quendo/devices.h"
#include "quendo/system.h"
#include "road_machine.h"

namespace {

struct OutputCase {
  AnalogOutputType type;
  DeviceBaseChannel base;
  LONG channel;  // position in the output's channels, from 1
  bool held;     // the device's ManualLock keeps the handle open
};

// The system, an acquisition with the board and the one output channel.
class OneOutput {
 public:
  explicit OneOutput(const OutputCase& c) { error_ = Build(c); }
  ~OneOutput() {
    channel_.Release();
    acq_.Release();
    if (system_) system_->Close();
  }
  OneOutput(const OneOutput&) = delete;
  OneOutput& operator=(const OneOutput&) = delete;

  const std::string& error() const { return error_; }
  IOutputChannel* channel() const { return channel_; }

 private:
  std::string Build(const OutputCase& c) {
    if (quendo::CreateSystemObject(IVyxSystem::iid, reinterpret_cast<void**>(&system_)) != S_OK) return "no system";
    if (system_->Add(&acq_) != S_OK) return "no acquisition";
    CComPtr<IDevices> devices;
    CComPtr<IDevice> device;
    if (acq_->get_Devices(&devices) != S_OK || devices->Add(dtOstrane2000, com::MissingArgument(), &device) != S_OK)
      return "no board";
    if (c.held && device->put_ManualLock(1) != S_OK) return "ManualLock refused";
    CComPtr<IAnalogOutputs> outputs;
    CComPtr<IAnalogOutput> output;
    if (device->get_AnalogOutputs(&outputs) != S_OK ||
        outputs->Add(c.type, c.base, com::MissingArgument(), &output) != S_OK)
      return "the output was refused";
    CComPtr<IOutputChannels> channels;
    if (output->get_Channels(&channels) != S_OK || channels->get_Item(c.channel, &channel_) != S_OK)
      return "no channel";
    // The card's first channel gets a value of its own, so that every
    // update of another channel writes it again.
    CComPtr<IOutputChannel> first;
    if (c.channel != 1 && (channels->get_Item(1, &first) != S_OK || first->Update() != S_OK))
      return "the first channel's update failed";
    return "";
  }

  std::string error_;
  CComPtr<IVyxSystem> system_;
  CComPtr<IAcq> acq_;
  CComPtr<IOutputChannel> channel_;
};

void BM_OutputUpdate(benchmark::State& state, OutputCase c) {
  road_bench::SimulatedMachine machine;
  if (!machine.error().empty()) return state.SkipWithError(machine.error().c_str());
  road_bench::Apartment apartment;
  if (!apartment.ok()) return state.SkipWithError("no apartment");
  OneOutput output(c);
  if (!output.error().empty()) return state.SkipWithError(output.error().c_str());
  // A first update outside the timing opens the driver.
  if (output.channel()->Update() != S_OK) return state.SkipWithError("Update failed");
  std::int64_t calls = 0;
  const std::int64_t cpuBefore = road_bench::ProcessCpuNs();
  for (auto _ : state) {
    if (output.channel()->Update() != S_OK) return state.SkipWithError("Update failed");
    ++calls;
  }
  const std::int64_t cpuNs = road_bench::ProcessCpuNs() - cpuBefore;
  state.counters["calls/s"] = benchmark::Counter(static_cast<double>(calls), benchmark::Counter::kIsRate);
  state.counters["cpu_ns/call"] = benchmark::Counter(calls > 0 ? static_cast<double>(cpuNs) / calls : 0.0);
}

BENCHMARK_CAPTURE(BM_OutputUpdate, direct_dac, OutputCase{aotDirect, dbcVyxDirectOutput0, 1, false})
    ->MinTime(1.0)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_OutputUpdate, pxm2_channel2, OutputCase{aotPxm2, dbcVyxChannel0, 2, false})
    ->MinTime(1.0)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_OutputUpdate, direct_dac_held, OutputCase{aotDirect, dbcVyxDirectOutput0, 1, true})
    ->MinTime(1.0)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_OutputUpdate, pxm2_channel2_held, OutputCase{aotPxm2, dbcVyxChannel0, 2, true})
    ->MinTime(1.0)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
