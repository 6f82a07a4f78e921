// Threads that live on: each runs one job after another until the pool
// ends. The TLS library makes its random generator's state once per thread
// and frees it only when the process ends, so a thread per connection
// would keep that state for every connection ever served; a pool keeps it
// once per thread, and there are no more threads than jobs ever ran at once.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace server {

class LastingThreads {
 public:
  LastingThreads() = default;
  // Waits for the jobs given so far, then ends the threads.
  ~LastingThreads();
  LastingThreads(const LastingThreads&) = delete;
  LastingThreads& operator=(const LastingThreads&) = delete;

  // Runs `job` on an idle thread, or on a new one when none is idle.
  void Run(std::function<void()> job);
  // Waits until every job given so far has ended.
  void Wait();
  std::size_t threads() const;

 private:
  void Work();

  mutable std::mutex lock_;
  std::condition_variable wake_;
  std::condition_variable ended_;
  std::size_t running_ = 0;
  std::deque<std::function<void()>> jobs_;
  std::size_t idle_ = 0;
  bool ending_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace server
