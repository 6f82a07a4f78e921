// A long model call made off the GUI thread: it runs on a thread of its own
// in the multithreaded apartment (where the model's objects live, so the
// call is the same call the GUI thread would make), while the GUI thread
// turns its event loop, so that the windows draw and answer. The windows
// open when it starts take no input meanwhile (as under InputBlocker) and
// the wait cursor shows, so that nobody starts the same work twice or
// pulls its objects away; an Escape or a close request given to one of them
// is kept and acted on once the call has ended. Windows that open
// meanwhile (an error box, the call's progress) take input as usual.
#pragma once

#include <functional>
#include <string>

namespace ui {

// Runs `work` as above and returns when it has ended; what it threw is
// thrown here, on the GUI thread, with the error object the work's failed
// model call left. Only for work that touches no widget.
void CallOffGuiThread(const std::function<void()>& work);

// What a call that shows its progress tells its window.
struct OffThreadProgress {
  std::string caption;  // the window's title
  std::string text;     // what the call does, above its busy bar
};

// Handed to the work of a call with a progress window; usable from the
// work's thread.
class OffThreadSteps {
 public:
  // The user asked to cancel: the work stops at its next step and undoes
  // what it did.
  virtual bool Cancelled() const = 0;
  // What the call does now, shown in the window.
  virtual void Step(const std::string& text) = 0;
  // Runs `undo`, which puts back what the work did, whole: none of its
  // requests is given up by the Cancel. What it throws is thrown by the
  // call, Cancel or not.
  virtual void Undo(const std::function<void()>& undo) = 0;

 protected:
  ~OffThreadSteps() = default;
};

// As above, with a progress window in front of the blocked windows that
// shows the call's steps and the time it has taken, and whose Cancel (or
// Escape, or its close box) asks the work to stop; input refused by the
// blocked windows brings that window into view but leaves the keys where
// the user put them: only what is given to the progress window itself
// cancels. A Cancel gives up the request the work's thread has under way
// with a unit (kernel/cancelled_requests.h): the model call making it fails
// within about one exchange, and the work ends there; a model call that
// reaches no unit runs to its end. A failure after the Cancel is the
// Cancel's: not thrown (an undo's is). Answers false when the user
// cancelled.
bool CallOffGuiThread(const std::function<void(OffThreadSteps&)>& work, const OffThreadProgress& progress);

// The title of the progress window's cancel button and its text once the
// user has cancelled.
inline constexpr const char* kCancelButtonText = "Cancel";
inline constexpr const char* kCancellingText = "Cancelling: the step under way ends first.";

}  // namespace ui
