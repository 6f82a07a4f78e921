// Threads that live on: each runs one job after another, and ends once it
// has had none for `idleEnd`. The TLS library makes its random generator's
// state once per thread, so a thread per connection would make that state
// for every connection ever served; a pool makes it once per thread, there
// are no more threads than jobs ran at once lately, and after a flood the
// pool shrinks back to what is used.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <list>
#include <mutex>
#include <thread>

namespace server {

class LastingThreads {
 public:
  explicit LastingThreads(std::chrono::milliseconds idleEnd = std::chrono::seconds(10)) : idleEnd_(idleEnd) {}
  // Waits for the jobs given so far, then ends the threads.
  ~LastingThreads();
  LastingThreads(const LastingThreads&) = delete;
  LastingThreads& operator=(const LastingThreads&) = delete;

  // Runs `job` on an idle thread, or on a new one when none is idle.
  void Run(std::function<void()> job);
  // Waits until every job given so far has ended.
  void Wait();
  // The threads living (idle or not).
  std::size_t threads() const;

 private:
  void Work();

  const std::chrono::milliseconds idleEnd_;
  mutable std::mutex lock_;
  std::condition_variable wake_;
  std::condition_variable ended_;
  std::size_t running_ = 0;
  std::deque<std::function<void()>> jobs_;
  std::size_t idle_ = 0;
  bool ending_ = false;
  std::list<std::thread> threads_;
  // The last thread that ended of idleness, joined by the next one that
  // does, or by the destructor: its handle is all that is left of it.
  std::thread leftLast_;
};

}  // namespace server
