#include "kernel/debug_output.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <utility>

namespace kernel {
namespace {

// A debugger's line buffer: longer output is cut.
constexpr std::size_t kMaxOutput = 512;

struct Output {
  std::mutex lock;
  DebuggerSink sink;
};
Output& output() {
  static Output* o = new Output();
  return *o;
}

}  // namespace

void SetDebuggerSink(DebuggerSink sink) {
  Output& o = output();
  const std::lock_guard guard(o.lock);
  o.sink = std::move(sink);
}

}  // namespace kernel

ULONG vDbgPrint(const char* format, va_list args) {
  kernel::Output& o = kernel::output();
  const std::lock_guard guard(o.lock);
  if (!o.sink) return 0;
  char text[kernel::kMaxOutput];
  const int n = std::vsnprintf(text, sizeof text, format, args);
  if (n < 0) return 0;
  o.sink(std::string_view(text, std::min<std::size_t>(static_cast<std::size_t>(n), sizeof text - 1)));
  return 0;
}

ULONG DbgPrint(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const ULONG result = vDbgPrint(format, args);
  va_end(args);
  return result;
}
