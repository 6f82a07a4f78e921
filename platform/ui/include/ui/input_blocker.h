// Keeps the user's hands off the windows that are open while a long model
// call runs on the GUI thread. Such a call serves the event loop while it
// waits (see apartment_pump.h), so without this a click could open another
// project or delete the acquisition the call is working on. Windows that
// open during the call (its error boxes) take input as usual.
#pragma once

#include <memory>

namespace ui {

class InputBlocker {
 public:
  InputBlocker();
  ~InputBlocker();
  InputBlocker(const InputBlocker&) = delete;
  InputBlocker& operator=(const InputBlocker&) = delete;

 private:
  class Filter;
  std::unique_ptr<Filter> filter_;
};

}  // namespace ui
