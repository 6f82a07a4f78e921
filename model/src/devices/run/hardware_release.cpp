#include "devices/run/hardware_release.h"

#include <atomic>
#include <cstdlib>
#include <system_error>
#include <thread>

#include "com/apartment.h"

namespace quendo {

struct HardwareRelease::State {
  std::atomic<bool> done{false};
};

namespace {

// The releases under way in the process, on every device.
std::atomic<int> releasesUnderWay{0};

// A process that ends (exit(), a return from main) while a release is under
// way finishes it first, so the unit gets its teardown: the driver bounds
// each of its exchanges by the unit's silence, the close by its short bound
// on a unit that sends nothing, and the guard below only stops a call that
// never returns from holding the process. No apartment is served: at exit
// nobody waits on one.
void FinishReleasesAtExit() {
  const auto until = std::chrono::steady_clock::now() + HardwareRelease::kWaitBound;
  while (releasesUnderWay.load() > 0 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

}  // namespace

HardwareRelease::~HardwareRelease() {
  const std::lock_guard lock(mutex_);
  if (!thread_.joinable()) return;
  if (state_ && state_->done.load()) {
    thread_.join();
  } else {
    thread_.detach();
  }
}

bool HardwareRelease::Run(const HardwareApi& api, const Work& work) noexcept {
  bool refused = false;
  if (work.handle == VYX_INVALID_HANDLE) return true;
  if (work.disarm) {
    refused |= api.vyxDisarm(work.handle) != VYX_ERROR_NONE;
    // The close stops the transfer itself, as the close of a network unit
    // that sends nothing must: within the close's short bound. A stop sent
    // before it would wait on such a unit's disarm for the link's bound.
    if (!work.close) refused |= api.vyxStopTransfer(work.handle) != VYX_ERROR_NONE;
  }
  if (work.close) refused |= api.vyxClose(work.handle) != VYX_ERROR_NONE;
  return !refused;
}

void HardwareRelease::Start(const HardwareApi& api, const Work& work) {
  // One release at a time on a device: a second one's close must not come
  // before the first one's disarm.
  Wait();
  // Registered after the library and the driver host are set up, so it runs
  // before they go down.
  static const bool finishesAtExit = std::atexit(FinishReleasesAtExit) == 0;
  (void)finishesAtExit;
  auto state = std::make_shared<State>();
  const std::lock_guard lock(mutex_);
  try {
    ++releasesUnderWay;
    std::thread worker([&api, work, state] {
      Run(api, work);
      state->done.store(true);
      --releasesUnderWay;
    });
    thread_ = std::move(worker);
    state_ = std::move(state);
  } catch (const std::system_error&) {
    --releasesUnderWay;
    Run(api, work);
  }
}

bool HardwareRelease::AnyPendingInProcess() noexcept { return releasesUnderWay.load() > 0; }

void HardwareRelease::WaitForEveryPendingInProcess(std::chrono::milliseconds bound) noexcept {
  if (AnyPendingInProcess()) com::WaitPumping([] { return !AnyPendingInProcess(); }, bound);
}

bool HardwareRelease::Pending() const noexcept {
  const std::lock_guard lock(mutex_);
  return state_ && !state_->done.load();
}

void HardwareRelease::Wait(std::chrono::milliseconds bound) noexcept {
  std::shared_ptr<State> state;
  {
    const std::lock_guard lock(mutex_);
    if (!thread_.joinable()) return;
    state = state_;
  }
  // Not under the mutex: a call served meanwhile may wait or start a release itself.
  if (!state->done.load()) com::WaitPumping([&] { return state->done.load(); }, bound);
  const std::lock_guard lock(mutex_);
  // Someone else took it meanwhile (a call served while pumping).
  if (state_ != state || !thread_.joinable()) return;
  if (state->done.load()) {
    thread_.join();
  } else {
    // A library call that never returned: let go, as the transfer thread is.
    thread_.detach();
  }
  state_.reset();
}

}  // namespace quendo
