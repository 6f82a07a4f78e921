#include "thread_state.h"

#include <atomic>
#include <mutex>
#include <unordered_map>

#include "lasting_thread_local.h"

namespace com::detail {
namespace {

// Never destroyed: threads may still post while the process exits.
struct QueueRegistry {
  std::mutex mutex;
  std::unordered_map<DWORD, std::weak_ptr<ThreadQueue>> queues;
};

QueueRegistry& Registry() {
  static auto* registry = new QueueRegistry;
  return *registry;
}

std::atomic<DWORD> nextThreadId{1};

}  // namespace

ThreadState::~ThreadState() {
  if (apartment) LeaveApartment(*this);
  if (queue_) {
    {
      std::lock_guard lock(Registry().mutex);
      Registry().queues.erase(id_);
    }
    queue_->Shutdown();
  }
}

DWORD ThreadState::Id() {
  if (id_ == 0) id_ = nextThreadId.fetch_add(1, std::memory_order_relaxed);
  return id_;
}

const std::shared_ptr<ThreadQueue>& ThreadState::Queue() {
  if (!queue_) {
    auto queue = std::make_shared<ThreadQueue>();
    std::lock_guard lock(Registry().mutex);
    Registry().queues[Id()] = queue;
    queue_ = std::move(queue);
  }
  return queue_;
}

ThreadState& CurrentThread() { return LastingThreadLocal<ThreadState>(); }

std::shared_ptr<ThreadQueue> FindQueue(DWORD threadId) {
  std::lock_guard lock(Registry().mutex);
  auto it = Registry().queues.find(threadId);
  return it == Registry().queues.end() ? nullptr : it->second.lock();
}

}  // namespace com::detail
