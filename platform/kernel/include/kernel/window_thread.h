// The thread that runs a program's windows never waits on a unit: a late or
// silent unit would hold every window with it. The program marks that
// thread; a link checks before each wait on its unit (an exchange, an
// open), and a wait begun on the marked thread is a fault, reported to the
// handler the program (or its tests, which fail at once) has set.
#pragma once

#include <functional>

namespace kernel {

// Sets the calling thread's mark for as long as it lives, then puts the
// one before back: a program's windows' thread is Marked; code that may
// wait there on purpose (a test setting its unit up) lifts it.
class WindowThreadMark {
 public:
  enum class Mark { Marked, Lifted };
  explicit WindowThreadMark(Mark mark = Mark::Marked);
  ~WindowThreadMark();
  WindowThreadMark(const WindowThreadMark&) = delete;
  WindowThreadMark& operator=(const WindowThreadMark&) = delete;

 private:
  bool previous_;
};

// Whether the calling thread is a marked windows' thread.
bool OnMarkedWindowThread();

// What a wait on a unit from the marked thread does: `where` names the
// wait. Called on that thread. Without one, a line goes to the debugger's
// output (kernel/debug_output.h) and the wait goes on.
using UnitWaitOnWindowThread = std::function<void(const char* where)>;
// Replaces the handler; an empty one restores the line.
void SetUnitWaitOnWindowThreadHandler(UnitWaitOnWindowThread handler);

// Called by a link before it waits on its unit.
void CheckUnitWaitOffWindowThread(const char* where);

}  // namespace kernel
