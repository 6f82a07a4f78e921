// Test helper: writes `count` REG_DWORD values named <tag>-<i> = i under
// HKLM\SOFTWARE\Vorq\Stress of the database given, re-opening the key for
// every write. Waits for its standard input to close first, so that several
// writers start together. With a fourth argument "tell" it says the number of
// each write on its standard output once the write has returned successfully,
// and when all are written waits to be killed.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "registry/database.h"
#include "registry/win32_registry.h"

int main(int argc, char** argv) {
  const bool tell = argc == 5 && std::string(argv[4]) == "tell";
  if (argc != 4 && !tell) {
    std::fprintf(stderr, "usage: %s DATABASE TAG COUNT [tell]\n", argv[0]);
    return 2;
  }
  char byte;
  while (read(STDIN_FILENO, &byte, 1) > 0) {
  }
  registry::UseDatabase(argv[1]);
  const DWORD count = static_cast<DWORD>(std::strtoul(argv[3], nullptr, 10));
  for (DWORD i = 0; i < count; ++i) {
    HKEY key = nullptr;
    LONG rc = RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Vorq\\Stress", 0, nullptr,
                              REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr, &key, nullptr);
    if (rc == ERROR_SUCCESS) {
      const std::string name = std::string(argv[2]) + "-" + std::to_string(i);
      rc = RegSetValueExA(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&i),
                          sizeof i);
      RegCloseKey(key);
    }
    if (rc != ERROR_SUCCESS) {
      std::fprintf(stderr, "%s: write %u failed with %d\n", argv[2], i, rc);
      return 1;
    }
    if (tell) {
      std::printf("%u\n", i);
      std::fflush(stdout);
    }
  }
  if (tell) {
    for (;;) pause();
  }
  return 0;
}
