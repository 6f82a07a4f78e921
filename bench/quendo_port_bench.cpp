// A digital port's direct access at the pace of the whole road: PortA of the
// Ostrane/2000 board's P2 connector, an output, takes Write(v) and then
// Update() through the model, libvorq, the OSTRNE2K driver and the simulated
// board, and its pins are checked to hold v at the end.
//
// Cases: with the device's handle held (ManualLock, as a program that drives
// its ports in a loop would), and without, where every access opens and
// closes the device. Reported: calls/s (one call = Write + Update) and the
// process's CPU time per call.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "com/ccombstr.h"
#include "com/ccomvariant.h"
#include "com/com_ptr.h"
#include "module/server.h"
#include "quendo/acquisition.h"
#include "quendo/devices.h"
#include "quendo/digital_io.h"
#include "quendo/system.h"
#include "road_machine.h"
#include "sim/ostrane2000.h"

namespace {

using road_bench::ErrorText;

// The model's objects down to the port; empty error() when all is there.
class PortRoad {
 public:
  explicit PortRoad(bool holdHandle) {
    if (quendo::CreateSystemObject(IVyxSystem::iid, reinterpret_cast<void**>(&system_)) != S_OK) {
      error_ = "no system";
      return;
    }
    CComPtr<IDevices> devices;
    CComPtr<IDigitalIOs> cards;
    CComPtr<IDigitalIO> card;
    CComPtr<IPorts> ports;
    if (system_->Add(&acq_) != S_OK || acq_->get_Devices(&devices) != S_OK ||
        devices->Add(dtOstrane2000, com::MissingArgument(), &device_) != S_OK ||
        device_->get_DigitalIOs(&cards) != S_OK ||
        cards->Add(diotDirectP2, dbaP2Address0, com::MissingArgument(), &card) != S_OK ||
        card->get_Ports(&ports) != S_OK || ports->get_Item(1, &port_) != S_OK ||
        port_->put_Configuration(pcOutput) != S_OK) {
      error_ = ErrorText("building the port");
      return;
    }
    if (holdHandle && device_->put_ManualLock(VARIANT_TRUE) != S_OK) error_ = ErrorText("ManualLock");
  }
  ~PortRoad() {
    if (device_) device_->put_ManualLock(VARIANT_FALSE);
    port_.Release();
    device_.Release();
    acq_.Release();
    if (system_) system_->Close();
  }
  PortRoad(const PortRoad&) = delete;
  PortRoad& operator=(const PortRoad&) = delete;

  const std::string& error() const { return error_; }
  IPort* port() const { return port_.Get(); }

 private:
  CComPtr<IVyxSystem> system_;
  CComPtr<IAcq> acq_;
  CComPtr<IDevice> device_;
  CComPtr<IPort> port_;
  std::string error_;
};

void PortWriteUpdate(benchmark::State& state) {
  const road_bench::SimulatedMachine machine;
  if (!machine.error().empty()) {
    state.SkipWithError(machine.error().c_str());
    return;
  }
  const road_bench::Apartment apartment;
  if (!apartment.ok()) {
    state.SkipWithError("no apartment");
    return;
  }
  {
    PortRoad road(state.range(0) != 0);
    if (!road.error().empty()) {
      state.SkipWithError(road.error().c_str());
    } else {
      LONG value = 0;
      std::int64_t calls = 0;
      const std::int64_t cpuBefore = road_bench::ProcessCpuNs();
      for (auto _ : state) {
        value = (value + 1) & 0xFF;
        if (road.port()->Write(value) != S_OK || road.port()->Update() != S_OK) {
          state.SkipWithError(ErrorText("Write and Update").c_str());
          break;
        }
        ++calls;
      }
      const std::int64_t cpuNs = road_bench::ProcessCpuNs() - cpuBefore;
      sim::Ostrane2000Board* board = road_bench::RunningOstrane2000();
      if (calls > 0 && (!board || board->portOutput(false, 0) != value))
        state.SkipWithError("the pins do not hold the last value written");
      state.SetItemsProcessed(calls);
      state.counters["calls/s"] = benchmark::Counter(static_cast<double>(calls), benchmark::Counter::kIsRate);
      if (calls > 0)
        state.counters["cpu_us/call"] = benchmark::Counter(static_cast<double>(cpuNs) / 1000.0 / calls);
    }
  }
}

BENCHMARK(PortWriteUpdate)->ArgName("handle_held")->Arg(1)->Arg(0)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace
