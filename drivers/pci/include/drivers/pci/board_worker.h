// What runs an engine's step (acquisition or output) while its DMA runs: a
// thread on NT, a chain of time-outs and global events in the VxD. The
// engine only arms it, nudges it and stops it.
#pragma once

#include <mutex>

namespace drivers::pci {

class BoardWorker {
 public:
  virtual ~BoardWorker() = default;

  // Readies the worker; false when it cannot run.
  virtual bool start() = 0;
  // Ends the work and waits until it has ended.
  virtual void stop() = 0;
  // A transfer was armed: from now on the step must run while the DMA
  // runs. False when that cannot be promised; the arm then fails.
  virtual bool kick() = 0;
  // Something changed that the step should look at soon.
  virtual void wake() = 0;
};

// After an arm: kicks the worker (none: nothing to kick). When it cannot
// promise the step, the arm is undone under the engine's `lock` and the
// answer is false.
template <typename Lock, typename Undo>
bool kickAfterArm(BoardWorker* worker, Lock& lock, Undo undo) {
  if (worker == nullptr || worker->kick()) return true;
  std::lock_guard guard(lock);
  undo();
  return false;
}

}  // namespace drivers::pci
