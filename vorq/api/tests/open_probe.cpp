// A second process for the exclusion test: starts its own simulated machine
// and, on each line it reads, opens or closes the named device and answers
// "<handle> <error number>" ("open": the handle's, or the failure's when
// -1) or "closed <vyxClose's answer>".
#include <cstdio>
#include <cstring>

#include "kernel/service.h"
#include "sim/machine.h"
#include "vorq/vorq.h"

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
    } else {
      break;
    }
    std::fflush(stdout);
  }
  if (handle != VYX_INVALID_HANDLE) vyxClose(handle);
  if (kernel::IsDriverRunning("OSTRNE2K")) kernel::StopDriver("OSTRNE2K");
  sim::stopMachine();
  return 0;
}
