// Keeps the user's hands off the windows that are open while a long model
// call runs: such a call serves the event loop while it waits (see
// apartment_pump.h, off_thread_call.h), so without this a click could open
// another project or delete the acquisition the call is working on. Windows
// that open during the call (its error boxes, its progress) take input as
// usual. Refused input is never queued: it cannot land later on whatever the
// window shows by then.
#pragma once

#include <functional>
#include <memory>

namespace ui {

class InputBlocker {
 public:
  // What becomes of the input the blocked windows refuse.
  struct Options {
    // An Escape key or a close request is kept and given again to its
    // window, if that is still shown, once the blocker has gone and its
    // owner's handler has returned (queued): the user's wish to leave is
    // acted on when the window can. Everything else is refused.
    bool keepLeaving = false;
    // Called for each refused input, so that the window can show why it
    // does not answer.
    std::function<void()> refused;
  };

  InputBlocker();
  explicit InputBlocker(Options options);
  ~InputBlocker();
  InputBlocker(const InputBlocker&) = delete;
  InputBlocker& operator=(const InputBlocker&) = delete;

 private:
  class Filter;
  std::unique_ptr<Filter> filter_;
};

}  // namespace ui
