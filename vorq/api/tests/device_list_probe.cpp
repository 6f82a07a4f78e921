// A program of the package at its start, for the tests of programs started
// together: waits for its standard input to close (so that several start at
// once), then lists the configured devices as a client's first call does and
// says each name on a line of its own, or "error <number>".
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "vorq/vorq.h"

int main() {
  char byte;
  while (read(STDIN_FILENO, &byte, 1) > 0) {
  }
  vyxSetDefaultErrorHandler(nullptr);
  DWORD count = 0;
  if (const LONG error = vyxGetDeviceCount(&count); error != VYX_ERROR_NONE) {
    std::printf("error %ld\n", static_cast<long>(error));
    return 1;
  }
  std::vector<char> names(static_cast<std::size_t>(count + 1) * VYX_NAME_BYTES);
  ++count;
  if (const LONG error = vyxGetDeviceList(names.data(), &count); error != VYX_ERROR_NONE) {
    std::printf("error %ld\n", static_cast<long>(error));
    return 1;
  }
  for (DWORD i = 0; i < count; ++i) std::printf("%s\n", names.data() + i * VYX_NAME_BYTES);
  return 0;
}
