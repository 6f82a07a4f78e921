#include "drivers/pci/board_thread.h"

#include "kernel/clock.h"

namespace drivers::pci {
namespace {

constexpr std::int64_t kIdleWaitTicks = 10 * kernel::kTicksPerSecond;
constexpr std::int64_t kActiveWaitTicks = 10 * kernel::kTicksPerMillisecond;
constexpr std::int64_t kLaunchWaitTicks = 20 * 100 * kernel::kTicksPerMillisecond;

}  // namespace

BoardThread::BoardThread(std::function<bool()> isRunning, std::function<void()> step)
    : isRunning_(std::move(isRunning)), step_(std::move(step)) {}

BoardThread::~BoardThread() { stop(); }

bool BoardThread::start() {
  return worker_.start([this] { run(); }, HIGH_PRIORITY) && worker_.waitUntilRunning(kLaunchWaitTicks);
}

void BoardThread::run() {
  std::int64_t waitTicks = kIdleWaitTicks;
  while (!worker_.stopRequested()) {
    worker_.waitForWake(waitTicks);
    if (worker_.stopRequested()) break;
    if (isRunning_()) {
      step_();
      waitTicks = kActiveWaitTicks;
    } else {
      waitTicks = kIdleWaitTicks;
    }
  }
}

}  // namespace drivers::pci
