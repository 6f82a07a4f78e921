// The Win32 support device's events: a Win32 program makes an event, gets
// the ring-0 handle of it (what the program's OpenVxDHandle call gives) and
// passes that number to a VxD in a request; the VxD sets the event through
// the support device, and the program's wait ends.
#pragma once

#include <cstdint>
#include <memory>

namespace vmm {

using Ring0Event = std::uint32_t;  // 0: none

// The program's side: the event object, living as long as this does (its
// ring-0 handle then names nothing).
class Win32Event {
 public:
  explicit Win32Event(bool manualReset);
  ~Win32Event();
  Win32Event(const Win32Event&) = delete;
  Win32Event& operator=(const Win32Event&) = delete;

  // The same handle on every call; never 0.
  Ring0Event ring0Handle() const { return handle_; }
  // True once set within `milliseconds` of host time; an auto-reset event is
  // cleared by the wait that saw it.
  bool wait(std::uint32_t milliseconds);
  bool isSet() const;
  void reset();

  struct State;

 private:
  std::shared_ptr<State> state_;
  Ring0Event handle_;
};

// The VxD's side; false for a handle no event stands behind.
bool Vwin32SetWin32Event(Ring0Event event);
bool Vwin32ResetWin32Event(Ring0Event event);

// The Win32 priority of the calling thread: the host's priority of it (8 for
// a thread nobody changed), so the VxDs' log lines can print it.
std::uint32_t Vwin32GetCurrentThreadPriority();

}  // namespace vmm
