// A board's worker thread (acquisition or output): wakes on its event or
// after its time-out (10 ms while its DMA runs, else 10 s) and runs its step
// while the DMA runs.
#pragma once

#include <atomic>
#include <functional>

#include "kernel/event.h"
#include "kernel/thread.h"

namespace drivers::pci {

class BoardThread {
 public:
  // isRunning: whether the DMA runs; step: one pass of the work.
  BoardThread(std::function<bool()> isRunning, std::function<void()> step);
  ~BoardThread();
  BoardThread(const BoardThread&) = delete;
  BoardThread& operator=(const BoardThread&) = delete;

  // Creates the thread and waits up to 20 x 100 ms for it to run.
  bool start();
  // Sets the stop flag, wakes the thread and waits up to 20 x 100 ms for it
  // to end.
  void stop();
  void wake() { KeSetEvent(&wakeEvent_, 0, FALSE); }
  bool running() const { return running_.load(); }

 private:
  static void routine(void* context);
  void run();

  std::function<bool()> isRunning_;
  std::function<void()> step_;
  KEVENT wakeEvent_{};
  std::atomic<bool> stop_{false};
  std::atomic<bool> running_{false};
  void* thread_ = nullptr;  // referenced thread object while started
};

}  // namespace drivers::pci
