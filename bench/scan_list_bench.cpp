// A scan list of many entries (a channel may stand in it more than once):
// appending an entry, saving the acquisition and loading it back must cost
// the same per entry whatever the list's length. Each benchmark runs at
// several lengths; "time per entry" stays flat when the cost is linear.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "com/apartment.h"
#include "com/automation.h"
#include "com/ccombstr.h"
#include "com/ccomvariant.h"
#include "com/com_ptr.h"
#include "module/server.h"
#include "quendo/acquisition.h"
#include "quendo/analog_io.h"
#include "quendo/config.h"
#include "quendo/devices.h"
#include "quendo/scan_list.h"
#include "quendo/system.h"

namespace {

namespace fs = std::filesystem;

// The system with one acquisition: a device with an input card, whose first
// channel the benchmarks list.
class ScanListRig {
 public:
  ScanListRig() {
    joined_ = SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    CComPtr<IAcq> acq;
    CComPtr<IDevices> devices;
    CComPtr<IDevice> device;
    CComPtr<IAnalogInputs> inputs;
    CComPtr<IAnalogInput> card;
    CComPtr<IInputChannels> channels;
    CComPtr<IInputChannel> channel;
    if (!joined_ || quendo::CreateSystemObject(IVyxSystem::iid, reinterpret_cast<void**>(&system_)) != S_OK ||
        system_->Add(&acq) != S_OK || acq->get_Devices(&devices) != S_OK ||
        devices->Add(dtOstrane2000, com::MissingArgument(), &device) != S_OK ||
        device->get_AnalogInputs(&inputs) != S_OK ||
        inputs->Add(aitPxm8, dbcVyxChannel2, CComVariant(0), &card) != S_OK || card->get_Channels(&channels) != S_OK ||
        channels->get_Item(1, &channel) != S_OK)
      return;
    channel_ = channel.As<IScannable>();
    folder_ = fs::temp_directory_path() / ("quendo-scan-list-bench-" + std::to_string(getpid()));
    fs::create_directories(folder_);
  }
  ~ScanListRig() {
    channel_.Release();
    if (system_) system_->Close();
    system_.Release();
    if (!folder_.empty()) fs::remove_all(folder_);
    if (joined_) CoUninitialize();
  }
  bool Ready() const { return channel_ != nullptr; }

  // The acquisition's list emptied, then `entries` appended one by one.
  bool Fill(std::int64_t entries) {
    if (!Empty()) return false;
    for (std::int64_t i = 0; i < entries; ++i) {
      if (channel_->AddToScanList() != S_OK) return false;
    }
    return true;
  }
  bool Empty() {
    CComPtr<IAcq> acq;
    CComPtr<IConfig> config;
    CComPtr<IScanList> list;
    return system_->get_Item(1, &acq) == S_OK && acq->get_Config(&config) == S_OK &&
           config->get_ScanList(&list) == S_OK && list->RemoveAll() == S_OK;
  }
  CComBSTR File() const { return CComBSTR::FromUtf8((folder_ / "long-scan-list.xml").string()); }
  bool Save() { return system_->SaveAcq(1, File()) == S_OK; }
  bool Load() {
    CComPtr<IAcq> loaded;
    if (system_->LoadAcq(File(), &loaded) != S_OK) return false;
    loaded.Release();
    LONG count = 0;
    return system_->get_Count(&count) == S_OK && system_->RemoveByIndex(count) == S_OK;
  }

 private:
  bool joined_ = false;
  CComPtr<IVyxSystem> system_;
  CComPtr<IScannable> channel_;
  fs::path folder_;
};

void PerEntry(benchmark::State& state) {
  state.counters["entries"] = static_cast<double>(state.range(0));
  state.counters["time per entry"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * static_cast<double>(state.range(0)),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_AddToScanList(benchmark::State& state) {
  ScanListRig rig;
  if (!rig.Ready()) return state.SkipWithError("no rig");
  for (auto _ : state) {
    if (!rig.Fill(state.range(0))) return state.SkipWithError("AddToScanList failed");
  }
  PerEntry(state);
}

void BM_SaveAcq(benchmark::State& state) {
  ScanListRig rig;
  if (!rig.Ready() || !rig.Fill(state.range(0))) return state.SkipWithError("no rig");
  for (auto _ : state) {
    if (!rig.Save()) return state.SkipWithError("SaveAcq failed");
  }
  PerEntry(state);
}

void BM_LoadAcq(benchmark::State& state) {
  ScanListRig rig;
  if (!rig.Ready() || !rig.Fill(state.range(0)) || !rig.Save()) return state.SkipWithError("no rig");
  for (auto _ : state) {
    if (!rig.Load()) return state.SkipWithError("LoadAcq failed");
  }
  PerEntry(state);
}

// Lengths from a few thousand to 100,000 entries (a 2 MB file holds about
// 25,000); QUENDO_SCAN_LIST_BENCH_MOST caps them for a quick look.
void Lengths(benchmark::internal::Benchmark* bench) {
  const char* most = std::getenv("QUENDO_SCAN_LIST_BENCH_MOST");
  const std::int64_t cap = most ? std::atoll(most) : 100'000;
  for (const std::int64_t entries : {2'000, 4'000, 8'000, 16'000, 32'000, 100'000}) {
    if (entries <= cap) bench->Arg(entries);
  }
  bench->Unit(benchmark::kMillisecond)->Iterations(1);
}
BENCHMARK(BM_AddToScanList)->Apply(Lengths);
BENCHMARK(BM_SaveAcq)->Apply(Lengths);
BENCHMARK(BM_LoadAcq)->Apply(Lengths);

}  // namespace
