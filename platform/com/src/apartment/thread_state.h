// What this layer keeps per thread and per apartment.
#pragma once

#include <memory>

#include "com/apartment.h"
#include "com/message_queue.h"
#include "thread_queue.h"

namespace com::detail {

struct ApartmentState {
  ApartmentKind kind = ApartmentKind::None;
  DWORD owner = 0;                    // STA: the owner thread
  std::shared_ptr<ThreadQueue> queue;  // STA: the owner's queue, which carries its calls
};

struct ThreadState {
  ThreadState() = default;
  ThreadState(const ThreadState&) = delete;
  ThreadState& operator=(const ThreadState&) = delete;
  ~ThreadState();  // a thread that ends leaves its apartment and loses its queue

  DWORD Id();
  // The thread's queue, created and made reachable by id on first use.
  const std::shared_ptr<ThreadQueue>& Queue();

  std::shared_ptr<ApartmentState> apartment;  // null outside an apartment
  int initCount = 0;
  MessageHandler messageHandler;
  IdleWait idleWait;

 private:
  DWORD id_ = 0;
  std::shared_ptr<ThreadQueue> queue_;
};

ThreadState& CurrentThread();
std::shared_ptr<ThreadQueue> FindQueue(DWORD threadId);
// Defined with the apartment rules; the thread's last CoUninitialize.
void LeaveApartment(ThreadState& thread);
bool InSta(const ThreadState& thread);

struct ApartmentAccess {
  static ApartmentRef Make(const std::shared_ptr<ApartmentState>& state) {
    ApartmentRef ref;
    if (!state) return ref;
    ref.state_ = state;
    ref.kind_ = state->kind;
    ref.owner_ = state->owner;
    return ref;
  }
  static std::shared_ptr<ApartmentState> Lock(const ApartmentRef& ref) { return ref.state_.lock(); }
};

}  // namespace com::detail
