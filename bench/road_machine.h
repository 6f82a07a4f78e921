// What the whole-road benchmarks share: this process's own copy of the
// default simulated machine on a temporary registry and runtime folder, its
// Ostrane/2000 board, the multithreaded apartment, the process's CPU time
// and context switches and the text of a failed call.
#pragma once

#include <stdlib.h>
#include <sys/resource.h>
#include <time.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "com/apartment.h"
#include "com/ccombstr.h"
#include "com/com_ptr.h"
#include "com/error_info.h"
#include "kernel/service.h"
#include "private_machine.h"
#include "registry/database.h"
#include "sim/machine.h"
#include "sim/ostrane2000.h"
#include "vorq/vorq.h"

namespace road_bench {

inline std::int64_t ProcessCpuNs() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// The process's context switches so far, voluntary and forced: how often
// the host scheduled the road's threads.
inline std::int64_t ProcessSwitches() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_nvcsw + usage.ru_nivcsw;
}

// `what`, followed by the description of the thread's error information
// when there is one.
inline std::string ErrorText(const char* what) {
  std::string text = what;
  CComPtr<IErrorInfo> info;
  if (GetErrorInfo(0, &info) == S_OK && info) {
    CComBSTR description;
    info->GetDescription(&description);
    text += ": " + description.ToUtf8();
  }
  return text;
}

// The running machine's Ostrane/2000 board; null when it has none.
inline sim::Ostrane2000Board* RunningOstrane2000() {
  for (const auto& model : sim::runningMachine()->devices())
    if (auto* board = dynamic_cast<sim::Ostrane2000Board*>(model.get())) return board;
  return nullptr;
}

// A temporary registry and runtime folder with this process's own copy of
// the default simulated machine, started; all undone at the end.
class SimulatedMachine {
 public:
  // `beforeStart` runs once the folders are set and the registry written,
  // before this process's machine starts (another process may claim the
  // network units then); what it returns, when not empty, is the error.
  explicit SimulatedMachine(const std::function<std::string()>& beforeStart = {}) {
    std::string pattern = (std::filesystem::temp_directory_path() / "quendo-road-bench-XXXXXX").string();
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
    if (beforeStart && !(error_ = beforeStart()).empty()) return;
    if (sim::startMachine(&error_) == nullptr && error_.empty()) error_ = "the machine did not start";
  }
  ~SimulatedMachine() {
    vorq::testing::StopPrivateMachine(folder_);
  }
  SimulatedMachine(const SimulatedMachine&) = delete;
  SimulatedMachine& operator=(const SimulatedMachine&) = delete;

  const std::string& error() const { return error_; }
  const std::filesystem::path& folder() const { return folder_; }

 private:
  std::filesystem::path folder_;
  std::string error_;
};

// The multithreaded apartment for the benchmark's thread: the model's
// objects live there, so the transfer thread reaches them directly.
class Apartment {
 public:
  Apartment() : joined_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {}
  ~Apartment() {
    if (joined_) CoUninitialize();
  }
  Apartment(const Apartment&) = delete;
  Apartment& operator=(const Apartment&) = delete;
  bool ok() const { return joined_; }

 private:
  bool joined_;
};

}  // namespace road_bench
