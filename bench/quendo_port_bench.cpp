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
#include <stdlib.h>
#include <time.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "com/apartment.h"
#include "com/ccombstr.h"
#include "com/ccomvariant.h"
#include "com/com_ptr.h"
#include "com/error_info.h"
#include "kernel/service.h"
#include "module/server.h"
#include "private_machine.h"
#include "quendo/acquisition.h"
#include "quendo/devices.h"
#include "quendo/digital_io.h"
#include "quendo/system.h"
#include "registry/database.h"
#include "sim/machine.h"
#include "sim/ostrane2000.h"
#include "vorq/vorq.h"

namespace {

std::int64_t ProcessCpuNs() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// This process's own registry, runtime folder and default machine, started;
// all undone at the end.
class Machine {
 public:
  Machine() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quendo-port-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
      error_ = "no temporary folder";
      return;
    }
    folder_ = pattern;
    setenv("XDG_RUNTIME_DIR", folder_.c_str(), 1);
    setenv("VORQ_REGISTRY", (folder_ / "registry.db").c_str(), 1);
    registry::UseDatabase((folder_ / "registry.db").string());
    const vorq::testing::PrivateMachine machine = vorq::testing::UsePrivateDefaultMachine(folder_);
    if (!machine.ok()) {
      error_ = machine.error;
      return;
    }
    vyxSetDefaultErrorHandler(nullptr);
    if (sim::startMachine(&error_) == nullptr && error_.empty()) error_ = "the machine did not start";
  }
  ~Machine() {
    for (const char* service : {"OSTRNE2K", "PELMR2K"})
      if (kernel::IsDriverRunning(service)) kernel::StopDriver(service);
    sim::stopMachine();
    registry::UseDatabase({});
    unsetenv("VORQ_REGISTRY");
    unsetenv("QUENDO_MACHINE");
    unsetenv("XDG_RUNTIME_DIR");
    std::error_code ignored;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
  }
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  const std::string& error() const { return error_; }

 private:
  std::filesystem::path folder_;
  std::string error_;
};

sim::Ostrane2000Board* Board() {
  for (const auto& model : sim::runningMachine()->devices())
    if (auto* board = dynamic_cast<sim::Ostrane2000Board*>(model.get())) return board;
  return nullptr;
}

std::string ErrorText(const char* what) {
  std::string text = what;
  CComPtr<IErrorInfo> info;
  if (GetErrorInfo(0, &info) == S_OK && info) {
    CComBSTR description;
    info->GetDescription(&description);
    text += ": " + description.ToUtf8();
  }
  return text;
}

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
  const Machine machine;
  if (!machine.error().empty()) {
    state.SkipWithError(machine.error().c_str());
    return;
  }
  if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {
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
      const std::int64_t cpuBefore = ProcessCpuNs();
      for (auto _ : state) {
        value = (value + 1) & 0xFF;
        if (road.port()->Write(value) != S_OK || road.port()->Update() != S_OK) {
          state.SkipWithError(ErrorText("Write and Update").c_str());
          break;
        }
        ++calls;
      }
      const std::int64_t cpuNs = ProcessCpuNs() - cpuBefore;
      sim::Ostrane2000Board* board = Board();
      if (calls > 0 && (!board || board->portOutput(false, 0) != value))
        state.SkipWithError("the pins do not hold the last value written");
      state.SetItemsProcessed(calls);
      state.counters["calls/s"] = benchmark::Counter(static_cast<double>(calls), benchmark::Counter::kIsRate);
      if (calls > 0)
        state.counters["cpu_us/call"] = benchmark::Counter(static_cast<double>(cpuNs) / 1000.0 / calls);
    }
  }
  CoUninitialize();
}

BENCHMARK(PortWriteUpdate)->ArgName("handle_held")->Arg(1)->Arg(0)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace
