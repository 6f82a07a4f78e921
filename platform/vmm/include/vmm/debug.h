// The debugger output as a VxD prints to it: the same output the NT drivers'
// DbgPrint reaches (kernel/debug_output.h).
#pragma once

#include <cstdarg>

#include "kernel/debug_output.h"

namespace vmm {

__attribute__((format(printf, 1, 2))) inline void DebugPrintf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  vDbgPrint(format, args);
  va_end(args);
}

}  // namespace vmm
