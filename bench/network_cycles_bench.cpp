// Many runs of the default machine's devices, the network unit among them,
// one after the other in one acquisition: each cycle arms every device at
// 100 Hz, lets the run go, stops it by hand and takes every scan. What a run
// leaves behind (a link's buffers, a stream's frames, a dropped or abandoned
// connection) would grow the process cycle by cycle: the process's resident
// size and heap in use are printed after each cycle, and the growth after
// the first cycle must stay under 1 MB, else the program fails.
//
// The network unit is served by a second process, as a real unit answers
// from a box of its own: the simulator's own record of what it was asked
// would otherwise count as the library's growth.
//
// QUENDO_CYCLES (default 20) cycles of QUENDO_CYCLE_SECONDS (default 30) of
// host time each; QUENDO_CYCLE_TIME_SCALE (default 1) runs host time that
// many times real time. Arguments name the devices (their AliasNames;
// default all seven).
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "com/safe_array.h"
#include "kernel/clock.h"
#include "module/server.h"
#include "process_memory.h"
#include "quendo/acquisition.h"
#include "quendo/analog_io.h"
#include "quendo/conditions.h"
#include "quendo/config.h"
#include "quendo/data_store.h"
#include "quendo/devices.h"
#include "quendo/expansions.h"
#include "quendo/system.h"
#include "road_machine.h"
#include "sim/machine.h"

extern char** environ;

namespace {

using road_bench::ErrorText;

constexpr std::int64_t kBoundBytes = 1 << 20;
constexpr float kRate = 100.0f;

// The default store's devices with the input each runs.
struct Member {
  const char* name;
  DeviceBaseChannel input;
};
const Member kMembers[] = {
    {"PciBoard", dbcVyxChannel0},
    {"Unit1", dbcVyxChannel0},
    {"NetworkUnit", dbcVyxChannel0},
    {"Tremolux1", dbcTremoluxChannel1},
    {"Pelmora1", dbcVyxChannel0},
    {"IsaBoard", dbcVyxChannel0},
    {"VyxPCCard0", dbcVyxChannel0},
};

constexpr char kServeUnits[] = "QUENDO_CYCLES_SERVE_UNITS";

// The second process: starts the machine the environment names (its network
// unit claimed before the measured process starts its own), says "ready" on
// standard output and serves until standard input closes.
int serveUnits() {
  std::string error;
  if (sim::startMachine(&error) == nullptr) {
    std::fprintf(stderr, "unit server: %s\n", error.c_str());
    return 1;
  }
  std::printf("ready\n");
  std::fflush(stdout);
  char byte;
  while (::read(STDIN_FILENO, &byte, 1) > 0) {
  }
  sim::stopMachine();
  return 0;
}

// This program again as the unit server, on the folders the machine set;
// lives until this process ends (its standard input is our pipe).
class UnitServer {
 public:
  std::string start() {
    int toChild[2], fromChild[2];
    if (::pipe2(toChild, O_CLOEXEC) != 0) return "no pipe";
    if (::pipe2(fromChild, O_CLOEXEC) != 0) return "no pipe";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toChild[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], STDOUT_FILENO);
    setenv(kServeUnits, "1", 1);
    char self[] = "/proc/self/exe";
    char* const arguments[] = {self, nullptr};
    const int spawned = posix_spawn(&pid_, self, &actions, nullptr, arguments, environ);
    unsetenv(kServeUnits);
    posix_spawn_file_actions_destroy(&actions);
    ::close(toChild[0]);
    ::close(fromChild[1]);
    keepAlive_ = toChild[1];
    char said[8] = {};
    const bool ready = spawned == 0 && ::read(fromChild[0], said, 6) == 6 && std::string(said) == "ready\n";
    ::close(fromChild[0]);
    if (spawned != 0) pid_ = -1;
    return ready ? "" : "the unit server did not start";
  }
  ~UnitServer() {
    if (keepAlive_ >= 0) ::close(keepAlive_);
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
  }

 private:
  pid_t pid_ = -1;
  int keepAlive_ = -1;
};

double setting(const char* name, double fallback) {
  const char* text = std::getenv(name);
  const double value = text != nullptr ? std::atof(text) : 0.0;
  return value > 0 ? value : fallback;
}

class Cycles {
 public:
  std::string build(const std::vector<std::string>& names) {
    if (quendo::CreateSystemObject(IVyxSystem::iid, reinterpret_cast<void**>(&system_)) != S_OK) return "no system";
    if (system_->Add(&acq_) != S_OK) return ErrorText("no acquisition");
    CComPtr<IDevices> devices;
    if (acq_->get_Devices(&devices) != S_OK || acq_->get_Config(&config_) != S_OK ||
        acq_->get_DataStore(&store_) != S_OK)
      return "no devices, config or store";
    for (const Member& member : kMembers) {
      if (!names.empty() && std::find(names.begin(), names.end(), member.name) == names.end()) continue;
      CComPtr<IDevice> device;
      if (devices->AddByName(CComBSTR::FromUtf8(member.name), com::MissingArgument(), &device) != S_OK)
        return ErrorText(member.name);
      CComPtr<IAnalogInputs> inputs;
      CComPtr<IAnalogInput> input;
      if (device->get_AnalogInputs(&inputs) != S_OK ||
          inputs->Add(aitDirect, member.input, com::MissingArgument(), &input) != S_OK ||
          input.As<IExpansion>()->AddToScanList() != S_OK)
        return ErrorText("an input was refused");
      devices_.push_back(device);
    }
    CComPtr<IStops> stops;
    CComPtr<IStop> stop;
    if (acq_->get_Stops(&stops) != S_OK || stops->get_ItemByType(sptManual, &stop) != S_OK ||
        stop->UseAsAcqStop() != S_OK)
      return ErrorText("manual stop");
    if (config_->put_ScanRate(kRate) != S_OK) return ErrorText("scan rate");
    return "";
  }

  // One run of `seconds` of host time; the error, or empty.
  std::string run(double seconds) {
    if (acq_->Arm() != S_OK) return ErrorText("Arm");
    const auto until = kernel::HostTimeTicks() + static_cast<std::int64_t>(seconds * kernel::kTicksPerSecond);
    while (kernel::HostTimeTicks() < until) {
      fetch();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (acq_->Stop() != S_OK) return ErrorText("Stop");
    AcqCompletionStatus status = acsPending;
    for (int look = 0; look < 6000 && status == acsPending; ++look) {
      fetch();
      acq_->get_CompletionStatus(&status);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    fetch();
    if (status != acsComplete) return "the run ended " + std::to_string(status);
    return "";
  }

  LONG fetched() const { return fetched_; }

  ~Cycles() {
    if (acq_) acq_->Abort();
    devices_.clear();
    if (system_) system_->Close();
  }

 private:
  void fetch() {
    DOUBLE available = 0;
    if (store_->get_AvailableScans(&available) != S_OK || available <= 0) return;
    com::SafeArray data;
    LONG returned = 0;
    if (store_->FetchData(&data, CComVariant(0), &returned) == S_OK) fetched_ += returned;
  }

  CComPtr<IVyxSystem> system_;
  CComPtr<IAcq> acq_;
  CComPtr<IConfig> config_;
  CComPtr<IDataStore> store_;
  std::vector<CComPtr<IDevice>> devices_;
  LONG fetched_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (std::getenv(kServeUnits) != nullptr) return serveUnits();
  const std::vector<std::string> names(argv + 1, argv + argc);
  const int cycles = static_cast<int>(setting("QUENDO_CYCLES", 20));
  const double seconds = setting("QUENDO_CYCLE_SECONDS", 30);
  kernel::SetTimeScale(setting("QUENDO_CYCLE_TIME_SCALE", 1));
  UnitServer units;
  road_bench::SimulatedMachine machine([&] { return units.start(); });
  if (!machine.error().empty()) {
    std::fprintf(stderr, "machine: %s\n", machine.error().c_str());
    return 1;
  }
  road_bench::Apartment apartment;
  int result = 0;
  {
    Cycles runs;
    if (const std::string problem = runs.build(names); !problem.empty()) {
      std::fprintf(stderr, "%s\n", problem.c_str());
      return 1;
    }
    std::int64_t firstResident = 0, firstHeap = 0;
    for (int cycle = 1; cycle <= cycles && result != 1; ++cycle) {
      if (const std::string problem = runs.run(seconds); !problem.empty()) {
        std::fprintf(stderr, "cycle %d: %s\n", cycle, problem.c_str());
        result = 1;
        break;
      }
      const std::int64_t resident = road_bench::ResidentBytes(), heap = road_bench::HeapInUse();
      if (cycle == 1) {
        firstResident = resident;
        firstHeap = heap;
      }
      std::printf("cycle %2d: resident %lld kB, heap in use %lld kB, %ld scans so far\n", cycle,
                  static_cast<long long>(resident / 1024), static_cast<long long>(heap / 1024),
                  static_cast<long>(runs.fetched()));
      std::fflush(stdout);
      if (cycle > 1 && (resident - firstResident > kBoundBytes || heap - firstHeap > kBoundBytes)) result = 2;
    }
    if (result == 2) std::fprintf(stderr, "the process grew by more than 1 MB after the first cycle\n");
  }
  kernel::SetTimeScale(1.0);
  return result;
}
