// A second process for the cross-process tests: starts its own simulated
// machine (the one QUENDO_MACHINE names, as the parent's) and, on each line
// it reads, answers one line:
//   "open"        -> "<handle> <error number>" (the failure's when -1)
//   "close"       -> "closed <vyxClose's answer>"
//   "acquire <n>" -> "acquired <scans read> <samples off their level>", or
//                    "failed <error number>": n scans of four channels
//                    through the open device, each sample checked against
//                    the simulated input's level.
// End of input closes what is open and ends the probe.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "kernel/service.h"
#include "sim/machine.h"
#include "sim/ostrane2000.h"
#include "vorq/vorq.h"

namespace {

constexpr DWORD kChannels[] = {3, 0, 2, 1};
constexpr DWORD kChannelCount = 4;
constexpr DWORD kBipolar = 2;

// A scan-count acquisition of `scans` scans at 1 kHz, in the order the
// object model arms a device; the first failure's number, or 0.
LONG acquire(LONG handle, DWORD scans, DWORD* read, long* off) {
  const DWORD gains[kChannelCount] = {1, 1, 1, 1};
  const DWORD flags[kChannelCount] = {kBipolar, kBipolar, kBipolar, kBipolar};
  float actual = 0;
  const std::function<LONG()> steps[] = {
      [&] { return vyxSetAcquisitionMode(handle, 0, 0, scans); },
      [&] { return vyxSetClockSource(handle, 0); },
      [&] { return vyxSetScanList(handle, kChannels, gains, flags, kChannelCount); },
      [&] { return vyxSetTriggerEvent(handle, 0, 0, 0, 0, 0, 0, 0, 0, 0); },
      [&] { return vyxSetTriggerEvent(handle, 10, 0, 0, 0, 0, 0, 0, 0, 1); },
      [&] { return vyxSetRate(handle, 1, 1, 1000.0f, &actual); },
      [&] { return vyxSetTransferBuffer(handle, nullptr, scans, 13); },
      [&] { return vyxStartTransfer(handle); },
      [&] { return vyxArm(handle); },
  };
  for (const auto& step : steps) {
    if (const LONG error = step()) return error;
  }
  // Until the hardware stopped and the transfer took every scan (bounded).
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  DWORD bits = 1;
  DWORD waiting = 0;
  while (bits != 0 && std::chrono::steady_clock::now() < deadline) {
    if (const LONG error = vyxGetTransferStatus(handle, &bits, &waiting)) return error;
  }
  std::vector<SHORT> data(static_cast<std::size_t>(scans) * kChannelCount);
  if (const LONG error = vyxReadBufferedData(handle, data.data(), scans, 0, read)) return error;
  *off = 0;
  for (DWORD i = 0; i < *read * kChannelCount; ++i) {
    if (static_cast<std::uint16_t>(data[i]) != sim::defaultInputLevel(kChannels[i % kChannelCount])) ++*off;
  }
  return vyxStopTransfer(handle);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  vyxSetDefaultErrorHandler(nullptr);
  if (sim::startMachine() == nullptr) return 3;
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
      DWORD read = 0;
      long off = 0;
      const LONG error = acquire(handle, static_cast<DWORD>(std::strtoul(line + 8, nullptr, 10)), &read, &off);
      if (error != VYX_ERROR_NONE)
        std::printf("failed %d\n", static_cast<int>(error));
      else
        std::printf("acquired %lu %ld\n", static_cast<unsigned long>(read), off);
    } else {
      break;
    }
    std::fflush(stdout);
  }
  if (handle != VYX_INVALID_HANDLE) vyxClose(handle);
  for (const char* service : {"OSTRNE2K", "PELMR2K"}) {
    if (kernel::IsDriverRunning(service)) kernel::StopDriver(service);
  }
  sim::stopMachine();
  return 0;
}
