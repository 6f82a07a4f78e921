// A driver's worker: one system thread of the driver host running a body
// until it is asked to stop. Every engine's thread is one of these (the
// portable units' event task, a board's acquisition and output threads).
//
//   start            launches the body; refused while an earlier worker runs
//   waitUntilRunning bounded wait for the body to begin
//   wake             ends the body's current waitForWake early
//   stop             sets the stop flag under the lock, wakes the body, and
//                    waits until the thread has ended
//
// A worker is stopped only once its thread has ended: what the body uses
// belongs to the worker's owner, and a stop that gave up after a time-out
// would let the owner free it under a running thread (or start a second
// thread beside the first).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

#include "kernel/event.h"
#include "kernel/thread.h"

namespace drivers::common {

class WorkerThread {
 public:
  using Body = std::function<void()>;
  // Called for each second beyond the first that stop() goes on waiting.
  using StillRunning = std::function<void()>;

  // waitForWake's bound for a wait without time-out.
  static constexpr std::int64_t kNoTimeout = -1;

  WorkerThread();
  // Stops the worker (see stop()).
  ~WorkerThread();
  WorkerThread(const WorkerThread&) = delete;
  WorkerThread& operator=(const WorkerThread&) = delete;

  // Launches `body` on a system thread that first raises itself to
  // `priority`. False, and nothing launched, for an empty body, while a
  // worker of this object is still running, or when no thread can be made.
  // A worker whose body has returned by itself is joined here first.
  bool start(Body body, KPRIORITY priority);
  // Waits up to `timeoutTicks` (100-ns units of real time, whatever the host
  // clock's time scale) for the body to begin; true once it has (also when
  // it has already returned).
  bool waitUntilRunning(std::int64_t timeoutTicks);
  // Asks the body to end and waits for its thread to end, however long that
  // takes. True when a worker was joined. On the worker's own thread it only
  // asks (a thread cannot wait for itself) and answers false; a later stop
  // from another thread joins it.
  bool stop(const StillRunning& stillRunning = {});
  void wake();

  // For the body: whether stop() has asked it to end.
  bool stopRequested() const;
  // For the body: waits until wake() or stop(), or `timeoutTicks` of host
  // time (kNoTimeout: no bound). False when the wait ran out.
  bool waitForWake(std::int64_t timeoutTicks);

  // A worker was launched and has not been joined yet.
  bool launched() const;
  // The body has begun and not returned.
  bool running() const { return running_.load(); }

 private:
  static void routine(void* self);
  // Under control_: joins a worker whose body has returned; false while a
  // worker has not begun or still runs.
  bool joinEndedLocked();

  // Serialises start and stop; held while stop joins (the body never takes
  // it).
  std::mutex control_;
  // Guards the stop flag, which the body reads, and the launched flag.
  mutable std::mutex state_;
  bool stopRequested_ = false;
  bool launched_ = false;
  void* thread_ = nullptr;  // referenced thread object, from start to join
  // The worker's own thread, recorded by the thread itself before the body
  // runs (the body may stop its worker before start has taken the object).
  std::atomic<PKTHREAD> self_{nullptr};
  Body body_;
  KPRIORITY priority_ = LOW_PRIORITY;
  KEVENT wake_{};
  KEVENT begun_{};
  std::atomic<bool> running_{false};
};

}  // namespace drivers::common
