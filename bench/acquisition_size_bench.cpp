// A big saved acquisition: many Device elements (a file edited or generated
// by hand), or a long scan list. A file with more devices than an
// acquisition holds is refused before any device is made; one just inside
// the bound loads; a long scan list loads. Reported for each: the file's
// size, the time, and the peak of the process's resident memory over the
// load, above what it held before (and as a multiple of the file).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "com/apartment.h"
#include "com/automation.h"
#include "com/ccombstr.h"
#include "com/com_ptr.h"
#include "com/ccomvariant.h"
#include "devices/devices_collection.h"
#include "module/server.h"
#include "process_memory.h"
#include "quendo/acquisition.h"
#include "quendo/analog_io.h"
#include "quendo/devices.h"
#include "quendo/system.h"

namespace {

namespace fs = std::filesystem;


std::string ReadText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// `text` with the first element `name` (whole) repeated to `copies` in all.
bool Repeat(std::string& text, std::string_view name, std::int64_t copies) {
  const std::size_t start = text.find("<" + std::string(name) + " ");
  const std::size_t tagEnd = start == std::string::npos ? start : text.find('>', start);
  if (tagEnd == std::string::npos) return false;
  const std::string close = "</" + std::string(name) + ">";
  const std::size_t end = text[tagEnd - 1] == '/' ? tagEnd + 1 : text.find(close, tagEnd) + close.size();
  const std::string one = text.substr(start, end - start);
  std::string many;
  many.reserve(one.size() * static_cast<std::size_t>(copies - 1));
  for (std::int64_t i = 1; i < copies; ++i) many += one;
  text.insert(end, many);
  return true;
}

class SizeRig {
 public:
  SizeRig() {
    joined_ = SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    CComPtr<IAcq> acq;
    CComPtr<IDevices> devices;
    CComPtr<IDevice> device;
    CComPtr<IAnalogInputs> inputs;
    CComPtr<IAnalogInput> input;
    if (!joined_ || quendo::CreateSystemObject(IVyxSystem::iid, reinterpret_cast<void**>(&system_)) != S_OK ||
        system_->Add(&acq) != S_OK || acq->get_Devices(&devices) != S_OK ||
        devices->Add(dtOstrane2000, com::MissingArgument(), &device) != S_OK ||
        device->get_AnalogInputs(&inputs) != S_OK ||
        inputs->Add(aitDirect, dbcVyxChannel0, com::MissingArgument(), &input) != S_OK ||
        input->AddToScanList() != S_OK)
      return;
    folder_ = fs::temp_directory_path() / ("quendo-size-bench-" + std::to_string(getpid()));
    fs::create_directories(folder_);
    ready_ = system_->SaveAcq(1, Name("one.xml")) == S_OK;
  }
  ~SizeRig() {
    if (system_) system_->Close();
    system_.Release();
    if (!folder_.empty()) fs::remove_all(folder_);
    if (joined_) CoUninitialize();
  }
  bool Ready() const { return ready_; }

  // The saved acquisition with `copies` of its element `name`; its size.
  std::int64_t Write(std::string_view name, std::int64_t copies) {
    std::string text = ReadText(folder_ / "one.xml");
    if (!Repeat(text, name, copies)) return -1;
    std::ofstream(folder_ / "big.xml", std::ios::binary | std::ios::trunc) << text;
    return static_cast<std::int64_t>(text.size());
  }
  // Loads the big file: whether LoadAcq answered `expected`; a loaded
  // acquisition is let go again.
  bool Load(HRESULT expected) {
    CComPtr<IAcq> loaded;
    const HRESULT hr = system_->LoadAcq(Name("big.xml"), &loaded);
    loaded.Release();
    LONG count = 0;
    if (hr == S_OK && (system_->get_Count(&count) != S_OK || system_->RemoveByIndex(count) != S_OK)) return false;
    SetErrorInfo(0, nullptr);
    return hr == expected;
  }

 private:
  CComBSTR Name(const char* file) const { return CComBSTR::FromUtf8((folder_ / file).string()); }

  bool joined_ = false;
  bool ready_ = false;
  CComPtr<IVyxSystem> system_;
  fs::path folder_;
};

void Weigh(benchmark::State& state, std::string_view element, HRESULT expected) {
  SizeRig rig;
  if (!rig.Ready()) return state.SkipWithError("no rig");
  const std::int64_t fileBytes = rig.Write(element, state.range(0));
  if (fileBytes < 0) return state.SkipWithError("the saved file has no such element");
  std::int64_t peakGrowth = 0;
  for (auto _ : state) {
    const std::int64_t before = road_bench::ResidentBytes();
    road_bench::ResetPeak();
    if (!rig.Load(expected)) return state.SkipWithError("LoadAcq did not answer as expected");
    peakGrowth = std::max(peakGrowth, road_bench::PeakResidentBytes() - before);
  }
  state.counters["elements"] = static_cast<double>(state.range(0));
  state.counters["file MB"] = static_cast<double>(fileBytes) / 1e6;
  state.counters["peak growth MB"] = static_cast<double>(peakGrowth) / 1e6;
  state.counters["peak / file"] = static_cast<double>(peakGrowth) / static_cast<double>(fileBytes);
}

// Devices: as many as an acquisition holds (loads), and a 50 MB file of
// them (refused before any is made).
void BM_LoadDevices(benchmark::State& state) { Weigh(state, "Device", S_OK); }
void BM_RefuseTooManyDevices(benchmark::State& state) { Weigh(state, "Device", VYX_E_INVALID_VALUE); }
// A scan list of one channel many times over.
void BM_LoadLongScanList(benchmark::State& state) { Weigh(state, "ScannedObject", S_OK); }

BENCHMARK(BM_LoadDevices)->Arg(quendo::kMostDevices)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_RefuseTooManyDevices)
    ->Arg(quendo::kMostDevices + 1)
    ->Arg(50000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_LoadLongScanList)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
