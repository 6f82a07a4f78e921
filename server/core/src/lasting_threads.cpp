#include "lasting_threads.h"

#include <malloc.h>

#include <algorithm>

namespace server {

LastingThreads::~LastingThreads() {
  {
    const std::lock_guard guard(lock_);
    ending_ = true;
  }
  wake_.notify_all();
  // No thread leaves the list once ending: each is joined here.
  for (std::thread& thread : threads_) thread.join();
  if (leftLast_.joinable()) leftLast_.join();
}

void LastingThreads::Run(std::function<void()> job) {
  {
    const std::lock_guard guard(lock_);
    jobs_.push_back(std::move(job));
    // Each idle thread takes one job; one that is already told of a job
    // it has not taken yet counts as busy.
    if (idle_ < jobs_.size()) threads_.emplace_back([this] { Work(); });
  }
  wake_.notify_one();
}

void LastingThreads::Wait() {
  std::unique_lock guard(lock_);
  ended_.wait(guard, [this] { return jobs_.empty() && running_ == 0; });
}

std::size_t LastingThreads::threads() const {
  const std::lock_guard guard(lock_);
  return threads_.size();
}

void LastingThreads::Work() {
  std::unique_lock guard(lock_);
  for (;;) {
    ++idle_;
    const bool woken = wake_.wait_for(guard, idleEnd_, [this] { return ending_ || !jobs_.empty(); });
    --idle_;
    if (!woken && !ending_) {
      // Idle for long enough: this thread leaves the pool, and the one
      // that left before it is joined.
      const auto self = std::find_if(threads_.begin(), threads_.end(),
                                     [](const std::thread& t) { return t.get_id() == std::this_thread::get_id(); });
      std::thread before = std::move(leftLast_);
      leftLast_ = std::move(*self);
      threads_.erase(self);
      const bool last = threads_.empty();
      guard.unlock();
      if (before.joinable()) before.join();
      // The memory the pool's threads had allocated goes back to the system
      // once none is left, not only to the allocator's arenas.
      if (last) ::malloc_trim(0);
      return;
    }
    if (jobs_.empty()) return;  // ending, nothing left
    std::function<void()> job = std::move(jobs_.front());
    jobs_.pop_front();
    ++running_;
    guard.unlock();
    job();
    job = nullptr;  // what it holds goes before the job counts as ended
    guard.lock();
    if (--running_ == 0 && jobs_.empty()) ended_.notify_all();
  }
}

}  // namespace server
