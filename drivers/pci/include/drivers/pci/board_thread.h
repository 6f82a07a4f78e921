// A board's worker thread (acquisition or output): wakes on wake() or after
// its time-out (10 ms while its DMA runs, else 10 s) and runs its step while
// the DMA runs.
#pragma once

#include <functional>

#include "drivers/common/host/worker_thread.h"
#include "drivers/pci/board_worker.h"

namespace drivers::pci {

class BoardThread final : public BoardWorker {
 public:
  // isRunning: whether the DMA runs; step: one pass of the work.
  BoardThread(std::function<bool()> isRunning, std::function<void()> step);
  ~BoardThread() override;
  BoardThread(const BoardThread&) = delete;
  BoardThread& operator=(const BoardThread&) = delete;

  // Launches the thread and waits up to 20 x 100 ms for it to run. False
  // when it does not, or while the thread of an earlier start still runs
  // (a board never has two).
  bool start() override;
  // Tells the thread to end and waits until it has ended.
  void stop() override { worker_.stop(); }
  bool kick() override {
    worker_.wake();
    return true;
  }
  void wake() override { worker_.wake(); }
  bool running() const { return worker_.running(); }

 private:
  void run();

  std::function<bool()> isRunning_;
  std::function<void()> step_;
  // Last, so that it is stopped before the rest goes.
  common::WorkerThread worker_;
};

}  // namespace drivers::pci
