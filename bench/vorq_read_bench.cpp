// vyxReadBufferedData through libvorq on the simulated Ostrane/2000 board:
// scans per second handed to the caller, in blocks of the given size. The
// transfer buffer is filled first (an acquisition of 8 channels, host time
// 10 times faster); the run then reads it out, one block per iteration.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "kernel/clock.h"
#include "kernel/service.h"
#include "registry/database.h"
#include "sim/machine.h"
#include "vorq/config_store/simulated_machine.h"
#include "vorq/vorq.h"

namespace {

constexpr DWORD kChannels = 8;
constexpr DWORD kScansPerFill = 50'000;
constexpr float kRate = 20'000;  // scans per second: 160,000 samples per second
constexpr auto kFillBound = std::chrono::seconds(20);

// A temporary registry and runtime folder with the default machine's store,
// the machine started and the board opened through the library.
class OpenLibraryBoard {
 public:
  OpenLibraryBoard() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vorq-read-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) return;
    folder_ = pattern;
    setenv("XDG_RUNTIME_DIR", folder_.c_str(), 1);
    setenv("VORQ_REGISTRY", (folder_ / "registry.db").c_str(), 1);
    registry::UseDatabase((folder_ / "registry.db").string());
    if (!vorq::config_store::writeSimulatedMachineStore().ok() || sim::startMachine() == nullptr) return;
    vyxSetDefaultErrorHandler(nullptr);
    kernel::SetTimeScale(10.0);
    handle_ = vyxOpen("PciBoard");
  }
  ~OpenLibraryBoard() {
    if (handle_ != VYX_INVALID_HANDLE) vyxClose(handle_);
    if (kernel::IsDriverRunning("OSTRNE2K")) kernel::StopDriver("OSTRNE2K");
    sim::stopMachine();
    kernel::SetTimeScale(1.0);
    registry::UseDatabase({});
    std::error_code ignored;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
  }
  LONG handle() const { return handle_; }

  // One acquisition of kScansPerFill scans, waited for; "" or what failed.
  std::string fill() const {
    std::vector<DWORD> channels(kChannels);
    std::vector<DWORD> gains(kChannels, 1);
    std::vector<DWORD> flags(kChannels, 2);
    for (DWORD i = 0; i < kChannels; ++i) channels[i] = i;
    float actual = 0;
    vyxStopTransfer(handle_);
    if (vyxSetAcquisitionMode(handle_, 0, 0, kScansPerFill) || vyxSetClockSource(handle_, 0) ||
        vyxSetScanList(handle_, channels.data(), gains.data(), flags.data(), kChannels) ||
        vyxSetTriggerEvent(handle_, 0, 0, 0, 0, 0, 0, 0, 0, 0) ||
        vyxSetTriggerEvent(handle_, 10, 0, 0, 0, 0, 0, 0, 0, 1) || vyxSetRate(handle_, 1, 1, kRate, &actual) ||
        vyxSetTransferBuffer(handle_, nullptr, kScansPerFill, 0x19) || vyxStartTransfer(handle_) ||
        vyxArm(handle_)) {
      LONG error = 0;
      vyxGetLastError(handle_, &error);
      return "set-up failed with error " + std::to_string(error);
    }
    const auto deadline = std::chrono::steady_clock::now() + kFillBound;
    DWORD bits = 1;
    DWORD waiting = 0;
    while (std::chrono::steady_clock::now() < deadline) {
      if (const LONG error = vyxGetTransferStatus(handle_, &bits, &waiting)) {
        return "status error " + std::to_string(error);
      }
      if (bits == 0) return waiting == kScansPerFill ? "" : std::to_string(waiting) + " scans acquired";
    }
    return "the acquisition did not end";
  }

 private:
  std::filesystem::path folder_;
  LONG handle_ = VYX_INVALID_HANDLE;
};

void BM_VyxReadBufferedData(benchmark::State& state) {
  OpenLibraryBoard board;
  if (board.handle() == VYX_INVALID_HANDLE) {
    state.SkipWithError("the simulated board did not open");
    return;
  }
  if (const std::string problem = board.fill(); !problem.empty()) {
    state.SkipWithError(problem.c_str());
    return;
  }
  const auto block = static_cast<DWORD>(state.range(0));
  std::vector<SHORT> data(static_cast<std::size_t>(block) * kChannels);
  std::int64_t scans = 0;
  for (auto _ : state) {
    DWORD read = 0;
    if (vyxReadBufferedData(board.handle(), data.data(), block, 0, &read) != 0 || read != block) {
      state.SkipWithError("the buffer did not hold the scans");
      break;
    }
    scans += read;
    benchmark::DoNotOptimize(data.data());
  }
  state.SetItemsProcessed(scans);
  state.counters["samples/s"] = benchmark::Counter(static_cast<double>(scans * kChannels), benchmark::Counter::kIsRate);
}
// One filling read out whole: as many iterations as blocks it holds.
BENCHMARK(BM_VyxReadBufferedData)->Arg(100)->Iterations(kScansPerFill / 100)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_VyxReadBufferedData)->Arg(1000)->Iterations(kScansPerFill / 1000)->Unit(benchmark::kMicrosecond);

}  // namespace
