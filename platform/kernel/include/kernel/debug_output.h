// The kernel debugger's output (DbgPrint): what drivers print there goes to
// the sink a debugger, or a test, has set, and nowhere while none is.
#pragma once

#include <cstdarg>
#include <functional>
#include <string_view>

#include "kernel/nt_types.h"

// Formats by the printf rules; one call is one piece of output.
ULONG DbgPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));
ULONG vDbgPrint(const char* format, va_list args) __attribute__((format(printf, 1, 0)));

namespace kernel {

using DebuggerSink = std::function<void(std::string_view text)>;
// Replaces the sink; an empty one drops the output.
void SetDebuggerSink(DebuggerSink sink);

}  // namespace kernel
