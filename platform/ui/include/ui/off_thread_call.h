// A long model call made off the GUI thread: it runs on a thread of its own
// in the multithreaded apartment (where the model's objects live, so the
// call is the same call the GUI thread would make), while the GUI thread
// turns its event loop, so that the windows draw and answer. The windows
// open when it starts take no input meanwhile (as under InputBlocker) and
// the wait cursor shows, so that nobody starts the same work twice or
// pulls its objects away; windows that open meanwhile (an error box) take
// input as usual.
#pragma once

#include <functional>

namespace ui {

// Runs `work` as above and returns when it has ended; what it threw is
// thrown here, on the GUI thread. Only for work that touches no widget.
void CallOffGuiThread(const std::function<void()>& work);

}  // namespace ui
