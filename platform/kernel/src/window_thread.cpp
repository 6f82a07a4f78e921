#include "kernel/window_thread.h"

#include <mutex>
#include <utility>

#include "kernel/debug_output.h"

namespace kernel {
namespace {

thread_local bool marked = false;

std::mutex& HandlerLock() {
  static std::mutex lock;
  return lock;
}
UnitWaitOnWindowThread& Handler() {
  static UnitWaitOnWindowThread handler;
  return handler;
}

}  // namespace

WindowThreadMark::WindowThreadMark(Mark mark) : previous_(marked) { marked = mark == Mark::Marked; }

WindowThreadMark::~WindowThreadMark() { marked = previous_; }

bool OnMarkedWindowThread() { return marked; }

void SetUnitWaitOnWindowThreadHandler(UnitWaitOnWindowThread handler) {
  const std::lock_guard<std::mutex> hold(HandlerLock());
  Handler() = std::move(handler);
}

void CheckUnitWaitOffWindowThread(const char* where) {
  if (!marked) return;
  UnitWaitOnWindowThread handler;
  {
    const std::lock_guard<std::mutex> hold(HandlerLock());
    handler = Handler();
  }
  if (handler) {
    handler(where);
    return;
  }
  DbgPrint("a unit is waited on from the windows' thread: %s\n", where);
}

}  // namespace kernel
