// A second process for the cross-process tests: starts its own simulated
// machine (the one QUENDO_MACHINE names, as its parent's) and, on each line
// it reads, answers one line:
//   "open"        -> "<handle> <error number>" (the failure's when -1)
//   "close"       -> "closed <vyxClose's answer>"
//   "acquire <n> [<k>]" -> what acquireScans answers for n scans of the open
//                    device, each channel at its default level + k
//   "machine"     -> "<network units this machine serves> <its problems>"
//   "raise <k>"   -> "raised <units>": the network units this machine serves
//                    read their default level + k on every channel
//   "cycle <n>"   -> "cycled <opened>": n times stops the device's driver,
//                    then opens and closes the device (its driver starts
//                    anew, as in a new process); <opened> the opens that
//                    gave a handle
//   "exit"        -> "exiting": ends the probe as an ordinary program ends,
//                    its drivers and machine left to the exit handlers
// End of input closes what is open and ends the probe.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "kernel/service.h"
#include "scan_run.h"
#include "sim/machine.h"
#include "sim/pelmora2000.h"
#include "vorq/vorq.h"

namespace {

// Calls `each` on every network unit this machine serves; answers how many.
std::size_t forServedUnits(sim::Machine& machine, const std::function<void(sim::Pelmora2000&)>& each = {}) {
  std::size_t served = 0;
  for (const auto& model : machine.devices()) {
    if (auto* unit = dynamic_cast<sim::Pelmora2000*>(model.get()); unit && unit->network()) {
      if (each) each(*unit);
      ++served;
    }
  }
  return served;
}

// The scan list's channels (0..3) at their default level + raise.
std::uint16_t raisedLevel(DWORD channel, unsigned raise) {
  return static_cast<std::uint16_t>(sim::defaultInputLevel(channel) + raise);
}

// Stops the drivers this probe may have started whose devices are closed.
void stopDrivers() {
  for (const char* service : {"OSTRNE2K", "PELMR2K", "TRMLUX", "PELMR", "KELTHN", "OSTRNE", "Vyxpcc", "vyxalo", "VYX2K0",
                              "VYX2K1", "VYX2K2", "VYX2K3", "VYXSEEK"}) {
    if (kernel::IsDriverRunning(service)) kernel::StopDriver(service);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  vyxSetDefaultErrorHandler(nullptr);
  sim::Machine* machine = sim::startMachine();
  if (machine == nullptr) return 3;
  LONG handle = VYX_INVALID_HANDLE;
  char line[64];
  while (std::fgets(line, sizeof line, stdin) != nullptr) {
    if (std::strncmp(line, "open", 4) == 0) {
      handle = vyxOpen(argv[1]);
      LONG number = -1;
      vyxGetLastError(handle, &number);
      std::printf("%d %d\n", static_cast<int>(handle), static_cast<int>(number));
    } else if (std::strncmp(line, "close", 5) == 0) {
      std::printf("closed %d\n", static_cast<int>(vyxClose(handle)));
      handle = VYX_INVALID_HANDLE;
    } else if (std::strncmp(line, "acquire ", 8) == 0) {
      char* rest = nullptr;
      const auto scans = static_cast<DWORD>(std::strtoul(line + 8, &rest, 10));
      const auto raise = static_cast<unsigned>(std::strtoul(rest, nullptr, 10));
      const auto levelOf = [raise](DWORD channel) { return raisedLevel(channel, raise); };
      std::printf("%s\n", vorq::api::testing::acquireScans(handle, scans, levelOf).c_str());
    } else if (std::strncmp(line, "machine", 7) == 0) {
      std::printf("%zu %zu\n", forServedUnits(*machine), machine->problems().size());
    } else if (std::strncmp(line, "raise ", 6) == 0) {
      const auto raise = static_cast<unsigned>(std::strtoul(line + 6, nullptr, 10));
      const std::size_t raised = forServedUnits(*machine, [raise](sim::Pelmora2000& unit) {
        for (unsigned channel = 0; channel < 4; ++channel) {
          unit.setInputSignal(channel, sim::InputSignal{.level = raisedLevel(channel, raise)});
        }
      });
      std::printf("raised %zu\n", raised);
    } else if (std::strncmp(line, "cycle ", 6) == 0) {
      const auto times = std::strtoul(line + 6, nullptr, 10);
      unsigned long opened = 0;
      for (unsigned long i = 0; i < times; ++i) {
        stopDrivers();
        const LONG cycled = vyxOpen(argv[1]);
        if (cycled == VYX_INVALID_HANDLE) continue;
        ++opened;
        vyxClose(cycled);
      }
      std::printf("cycled %lu\n", opened);
    } else if (std::strncmp(line, "exit", 4) == 0) {
      std::printf("exiting\n");
      std::fflush(stdout);
      if (handle != VYX_INVALID_HANDLE) vyxClose(handle);
      return 0;
    } else {
      break;
    }
    std::fflush(stdout);
  }
  if (handle != VYX_INVALID_HANDLE) vyxClose(handle);
  stopDrivers();
  sim::stopMachine();
  return 0;
}
