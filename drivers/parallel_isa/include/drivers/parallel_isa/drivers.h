// The three driver modules' entries, service names and device names.
#pragma once

#include <cstdint>
#include <string>

#include "kernel/device.h"

namespace drivers::parallel_isa {

inline constexpr const char* kPelmoraService = "PELMR";
inline constexpr const char* kKelthornService = "KELTHN";
inline constexpr const char* kBoardService = "OSTRNE";

NTSTATUS PelmoraDriverEntry(DRIVER_OBJECT* driver, UNICODE_STRING* registryPath);
NTSTATUS KelthornDriverEntry(DRIVER_OBJECT* driver, UNICODE_STRING* registryPath);
NTSTATUS BoardDriverEntry(DRIVER_OBJECT* driver, UNICODE_STRING* registryPath);

// Writes "LastError" under the configuration store's root; the empty text
// after an open that succeeded.
void writeLastError(const char* text);

}  // namespace drivers::parallel_isa
