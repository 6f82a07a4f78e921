/*
 * Lets ring-0 code set and clear a program's event through a number. Each event registers its
 * shared state in one process-wide table when built and takes it out when destroyed. A set or
 * reset by handle looks the state up there, and the program's wait blocks on the same state's
 * condition variable. The table's lock guards the lookup and the state's own lock guards the flag;
 * the two are not held together.
 */
#include "vmm/vwin32.h"

#include <condition_variable>
#include <map>
#include <mutex>

#include "kernel/clock.h"
#include "kernel/thread.h"

struct vmm::Win32Event::State {
  explicit State(bool manual) : manualReset(manual) {}
  const bool manualReset;
  std::mutex lock;
  std::condition_variable changed;
  bool set = false;
};

namespace vmm {
namespace {

// Ring-0 handles to the programs' events: numbers, so that a request's
// 32-bit word can carry one.
class EventTable {
 public:
  Ring0Event add(std::shared_ptr<Win32Event::State> state) {
    std::lock_guard guard(lock_);
    Ring0Event handle = ++last_;
    // Zero stands for no event, so a counter that wraps skips it.
    if (handle == 0) handle = ++last_;
    events_[handle] = std::move(state);
    return handle;
  }
  void remove(Ring0Event handle) {
    std::lock_guard guard(lock_);
    events_.erase(handle);
  }
  // Copies the shared pointer under the lock, so the state outlives a remove that follows at once.
  std::shared_ptr<Win32Event::State> find(Ring0Event handle) {
    std::lock_guard guard(lock_);
    const auto it = events_.find(handle);
    return it == events_.end() ? nullptr : it->second;
  }

 private:
  std::mutex lock_;
  std::map<Ring0Event, std::shared_ptr<Win32Event::State>> events_;
  Ring0Event last_ = 0;
};

EventTable& table() {
  // Not deleted, so an event destroyed during static destruction still finds the table.
  static EventTable* events = new EventTable();
  return *events;
}

}  // namespace

Win32Event::Win32Event(bool manualReset)
    : state_(std::make_shared<State>(manualReset)), handle_(table().add(state_)) {}

Win32Event::~Win32Event() { table().remove(handle_); }

bool Win32Event::wait(std::uint32_t milliseconds) {
  std::unique_lock guard(state_->lock);
  const auto bound = kernel::ToRealDuration(std::int64_t{milliseconds} * kernel::kTicksPerMillisecond);
  // The flag is tested before blocking: a time of 0 just polls, and a spurious wake-up does not
  // end the wait.
  if (!state_->changed.wait_for(guard, bound, [&] { return state_->set; })) return false;
  // Cleared under the lock that saw it set, so one set lets one waiter through even though all are
  // notified.
  if (!state_->manualReset) state_->set = false;
  return true;
}

bool Win32Event::isSet() const {
  std::lock_guard guard(state_->lock);
  return state_->set;
}

void Win32Event::reset() {
  std::lock_guard guard(state_->lock);
  state_->set = false;
}

bool Vwin32SetWin32Event(Ring0Event event) {
  const std::shared_ptr<Win32Event::State> state = table().find(event);
  if (state == nullptr) return false;
  {
    std::lock_guard guard(state->lock);
    state->set = true;
  }
  state->changed.notify_all();
  return true;
}

bool Vwin32ResetWin32Event(Ring0Event event) {
  const std::shared_ptr<Win32Event::State> state = table().find(event);
  if (state == nullptr) return false;
  std::lock_guard guard(state->lock);
  state->set = false;
  return true;
}

std::uint32_t Vwin32GetCurrentThreadPriority() {
  return static_cast<std::uint32_t>(KeQueryPriorityThread(KeGetCurrentThread()));
}

}  // namespace vmm
